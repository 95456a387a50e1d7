// Exceptions of the system: one general class with a text message and its named subclasses.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>

namespace ov {

// General exception: every failure of the system is an Exception or a subclass.
class Exception : public std::exception {
 public:
  explicit Exception(const QString& message = QString());
  ~Exception() override;

  const QString& Message() const { return message_; }
  void SetMessage(const QString& message);
  // UTF-8 form of Message().
  const char* what() const noexcept override;

 private:
  QString message_;
  QByteArray utf8_;
};

#define OV_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {             \
   public:                               \
    using Base::Base;                    \
  };

// Silent exception: unwinds without being shown by the application's exception handler.
OV_DECLARE_EXCEPTION(EAbort, Exception)
// Text that is not a valid number, date or time; a date or time out of range.
OV_DECLARE_EXCEPTION(EConvertError, Exception)
// A variant value that cannot be converted to the type asked for (distinct from EConvertError).
OV_DECLARE_EXCEPTION(EVariantError, Exception)
// List index out of bounds, duplicates not allowed, operation on a sorted list.
OV_DECLARE_EXCEPTION(EListError, Exception)
// Invalid component name or duplicate name.
OV_DECLARE_EXCEPTION(EComponentError, Exception)
// A class name that is not registered.
OV_DECLARE_EXCEPTION(EClassNotFound, Exception)
// Unknown property or event, or a value the property cannot take.
OV_DECLARE_EXCEPTION(EPropertyError, Exception)
// Streams: short read or write, files that cannot be opened or created.
OV_DECLARE_EXCEPTION(EStreamError, Exception)
OV_DECLARE_EXCEPTION(EReadError, EStreamError)
OV_DECLARE_EXCEPTION(EWriteError, EStreamError)
OV_DECLARE_EXCEPTION(EFOpenError, EStreamError)
OV_DECLARE_EXCEPTION(EFCreateError, EStreamError)
// Misuse of a thread object.
OV_DECLARE_EXCEPTION(EThread, Exception)
// An operation not allowed in the object's state.
OV_DECLARE_EXCEPTION(EInvalidOperation, Exception)

#undef OV_DECLARE_EXCEPTION

// A change a dataset refused because it cannot write that way.
enum class TRefusedChange { None, Insert, Edit, Delete };

// The dataset layer's own failures, each with its fixed English text (DataErrorText).
enum class TDataError {
  None,  // a text of another layer
  DataSetClosed,
  DataSetOpen,
  DataSetEmpty,
  NotEditing,
  ReadOnly,
  NotBlobField,
  CircularLink,
  FixedDataSource,
  UnknownFieldType,
  DuplicateName,
  FieldNotFound,
  IndexNotFound,
  NoIndexForFields,
  DuplicateFieldName,
  InvalidFieldSize,
  FieldWithoutDataSet,
  FieldAccess,
  ParamNotFound,
};

// Failures of the dataset layer. One of the layer's own carries its code and the arguments of
// its text; any may carry the dataset it is about (null when gone or not known), and a refused
// change which change it was, so that the user can be told in his words.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  EDatabaseError(TDataError code, const QStringList& args, const QString& message);
  TDataError Code() const { return code_; }
  const QStringList& Args() const { return args_; }
  QObject* DataSet() const { return dataSet_; }
  void SetDataSet(QObject* dataSet) { dataSet_ = dataSet; }
  TRefusedChange Refused() const { return refused_; }
  void SetRefused(TRefusedChange change, QObject* dataSet) {
    refused_ = change;
    dataSet_ = dataSet;
  }

 private:
  TDataError code_ = TDataError::None;
  QStringList args_;
  TRefusedChange refused_ = TRefusedChange::None;
  QPointer<QObject> dataSet_;
};

// Raises EAbort with the message "Operation aborted".
[[noreturn]] void Abort();

// Raises EListError "List index (<index>) out of bounds" unless 0 <= index < count.
void CheckListIndex(int index, int count);

// "<Where> error interno: <Detail>" — the programming-error messages of the system, where Where
// names the class and routine ("TDM.DataModuleCreate") or the unit and routine.
QString InternalErrorText(const QString& where, const QString& detail);
[[noreturn]] void RaiseInternalError(const QString& where, const QString& detail);

// The message of any exception: Message() of an Exception, what() of another std::exception,
// "Unknown exception" otherwise. Call inside a catch block with std::current_exception().
QString ExceptionMessage(const std::exception_ptr& error);

// The exception error holds when it is an E (or derived from one), else null; it lives as long as
// error holds it.
template <typename E>
const E* ExceptionAs(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const E& e) {
    return &e;
  } catch (...) {
    return nullptr;  // of another kind
  }
}

}  // namespace ov
