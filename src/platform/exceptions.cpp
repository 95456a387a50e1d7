/*
 * Implements the exception classes' text handling and the helpers that raise them or read their
 * messages. An Exception keeps its message as a QString and a UTF-8 copy, and SetMessage refreshes
 * both, so what() stays in step with Message().
 */
#include "platform/exceptions.h"

namespace ov {

Exception::Exception(const QString& message) : message_(message), utf8_(message.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message) {
  message_ = message;
  utf8_ = message.toUtf8();
}

const char* Exception::what() const noexcept { return utf8_.constData(); }

EDatabaseError::EDatabaseError(TDataError code, const QStringList& args, const QString& message)
    : Exception(message), code_(code), args_(args) {}

void Abort() { throw EAbort(QStringLiteral("Operation aborted")); }

void CheckListIndex(int index, int count) {
  if (index < 0 || index >= count) throw EListError(QStringLiteral("List index (%1) out of bounds").arg(index));
}

QString InternalErrorText(const QString& where, const QString& detail) {
  return where + QStringLiteral(" error interno: ") + detail;
}

void RaiseInternalError(const QString& where, const QString& detail) {
  throw Exception(InternalErrorText(where, detail));
}

QString ExceptionMessage(const std::exception_ptr& error) {
  try {
    // A null pointer skips the rethrow and gives the unknown text. The catches run from most to
    // least specific, so an Exception yields Message() rather than its what().
    if (error) std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {  // of a kind without a text
  }
  return QStringLiteral("Unknown exception");
}

}  // namespace ov
