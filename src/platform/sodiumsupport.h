// What the units on libsodium share.
#pragma once

#include <QByteArray>
#include <QString>

namespace ov {

// Initialises libsodium once; raises Exception when it cannot.
void InitSodium();
// The bytes of a base64 text (blanks around it ignored), empty when it is not strict base64.
QByteArray DecodeBase64(const QString& text);

}  // namespace ov
