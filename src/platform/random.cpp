/*
 * Keeps one MT19937 engine, created on first use and seeded with 255, behind a mutex that every
 * draw and every reseed locks. The draws are derived differently: Random(int) scales one 32-bit
 * draw, RandomRange joins two draws into 64 bits, and Random() divides one draw by 2^32.
 */
#include "platform/random.h"

#include <QDateTime>
#include <QMutex>

#include <random>

namespace ov {

namespace {

struct Generator {
  QMutex mutex;
  std::mt19937 engine{255};
};

Generator& TheGenerator() {
  static Generator generator;
  return generator;
}

quint32 Next() {
  Generator& g = TheGenerator();
  QMutexLocker lock(&g.mutex);
  return quint32(g.engine());
}

}  // namespace

void SetRandSeed(quint32 seed) {
  Generator& g = TheGenerator();
  QMutexLocker lock(&g.mutex);
  g.engine.seed(seed);
}

void Randomize() { SetRandSeed(quint32(QDateTime::currentMSecsSinceEpoch())); }

// Scales a 32-bit draw onto [0, range): (draw x range) / 2^32.
int Random(int range) {
  if (range <= 0) return 0;
  // For range 6 and a draw of 2^31, the result is (2^31 x 6) >> 32 = 3.
  return int((quint64(Next()) * quint64(range)) >> 32);
}

qint64 RandomRange(qint64 low, qint64 high) {
  if (high <= low) return low;
  const quint64 span = quint64(high - low);
  const quint64 draw = (quint64(Next()) << 32) | Next();
  return low + qint64(draw % span);
}

// Dividing by 2^32 keeps the result below 1.0.
double Random() { return double(Next()) / 4294967296.0; }

}  // namespace ov
