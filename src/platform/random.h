// The process-wide pseudo-random generator: MT19937 seeded with 255 at start-up.
#pragma once

#include <QtGlobal>

namespace ov {

// Restarts the sequence from seed.
void SetRandSeed(quint32 seed);
// Seeds from the clock.
void Randomize();
// A uniform integer from 0 up to range - 1 (0 when range <= 0).
int Random(int range);
// A uniform integer from low up to high - 1.
qint64 RandomRange(qint64 low, qint64 high);
// A uniform float in [0, 1).
double Random();

}  // namespace ov
