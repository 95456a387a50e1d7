#include "datasets/kelfields.h"

#include "foundation/kelutils.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dataset.h"
#include "platform/dateutils.h"
#include "platform/sysutils.h"

#include <mutex>

namespace ov {

namespace {

// Upper case for the letters a to z only; accented letters and ñ keep their case.
QString UpperAscii(const QString& text) {
  QString result = text;
  for (QChar& c : result) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
  }
  return result;
}

bool IsYes(const QString& value) {
  const QString upper = value.toUpper();
  return upper == QLatin1String("S") || upper == QLatin1String("SI") || upper == QString::fromUtf8("SÍ") ||
         upper == QLatin1String("1");
}

void InformationMessage(const QString& text) { MessageDlg(text, mtInformation, mbOK); }

template <class T>
void RegisterLookupEvents(bool withSeleccionOk) {
  RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnSeleccion"), &T::OnSeleccion);
  if (withSeleccionOk) RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnSeleccionOk"), &T::OnSeleccionOk);
}

template <class T>
void RegisterTextEvents() {
  RegisterLookupEvents<T>(true);
  RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnFicha"), &T::OnFicha);
  RegisterEvent<T, TMetodoBusqueda>(QStringLiteral("MetodoBusqueda"), &T::MetodoBusqueda);
}

// The events of the field classes, reachable by name from the first field created on.
void RegisterFieldEvents() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterTextEvents<TKelIBStringField>();
    RegisterTextEvents<TKelMemoField>();
    RegisterLookupEvents<TKelFloatField>(true);
    RegisterLookupEvents<TKelIntegerField>(false);
  });
}

// The platform settings of Source onto Target.
void CopyFieldProperties(TField* Target, const TField* Source) {
  Target->SetAlignment(Source->Alignment());
  Target->SetCustomConstraint(Source->CustomConstraint());
  Target->SetConstraintErrorMessage(Source->ConstraintErrorMessage());
  Target->SetDefaultExpression(Source->DefaultExpression());
  Target->SetDisplayLabel(Source->DisplayLabel());
  Target->SetDisplayWidth(Source->DisplayWidth());
  Target->SetFieldKind(Source->FieldKind());
  Target->SetFieldName(Source->FieldName());
  Target->SetImportedConstraint(Source->ImportedConstraint());
  Target->SetLookupDataSet(Source->LookupDataSet());
  Target->SetLookupKeyFields(Source->LookupKeyFields());
  Target->SetLookupResultField(Source->LookupResultField());
  Target->SetKeyFields(Source->KeyFields());
  Target->SetLookupCache(Source->LookupCache());
  Target->SetOrigin(Source->Origin());
  Target->SetProviderFlags(Source->ProviderFlags());
  Target->SetReadOnly(Source->ReadOnly());
  Target->SetRequired(Source->Required());
  Target->SetVisible(Source->Visible());
  Target->SetSize(Source->Size());
  Target->SetEditMask(Source->EditMask());
}

template <class T>
void CopyKelField(T* Target, TField* Source) {
  CopyFieldProperties(Target, Source);
  if (auto* same = qobject_cast<T*>(Source)) Target->CopySettingsOf(*same);
}

// Day/month/year with "/", whatever the workstation's short date format.
TFormatSettings DmySettings() {
  TFormatSettings settings = FormatSettings();
  settings.DateSeparator = QLatin1Char('/');
  settings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  return settings;
}

// A variable read as a date and time; false when empty or not a date.
bool VariableDate(const QString& name, TDateTime& value) {
  const QString text = GetVariable(name);
  return !text.isEmpty() && TryStrToDateTime(text, value, DmySettings());
}

QString Century(const QString& yy) {
  return (yy < QLatin1String("80") ? QStringLiteral("20") : QStringLiteral("19")) + yy;
}

}  // namespace

QString KelTextInput(const TKelFieldSettings& Settings, const QString& Value) {
  QString stored = Settings.Codigo() ? UpperAscii(Value) : Value;
  if (Settings.SiNo()) stored = IsYes(Value) ? QStringLiteral("S") : QStringLiteral("N");
  if (Settings.EsCif() && !Value.isEmpty()) {
    QString code = Value;
    QString normalised;
    if (ValidarNIF(code, normalised)) {
      stored = normalised;
    } else if (Settings.CorregirCif() && !normalised.isEmpty()) {
      InformationMessage(QString::fromUtf8("El CIF/NIF introducido no es correcto. Se corrige."));
      stored = normalised;
    } else {
      InformationMessage(QString::fromUtf8("El CIF/NIF introducido no es correcto."));
      stored.clear();
    }
  }
  return stored;
}

// ---- string and memo fields ----

TKelIBStringField::TKelIBStringField(ComponentCore* owner) : TIBStringField(owner) { RegisterFieldEvents(); }

void TKelIBStringField::SetText(const QString& Value) {
  if (Value.isEmpty()) {
    Clear();
  } else {
    TIBStringField::SetText(KelTextInput(*this, Value));
  }
}

void TKelIBStringField::CopyFrom(TField* Source) { CopyKelField(this, Source); }

TKelMemoField::TKelMemoField(ComponentCore* owner) : TIBMemoField(owner) { RegisterFieldEvents(); }

void TKelMemoField::SetText(const QString& Value) {
  if (Value.isEmpty()) {
    Clear();
  } else {
    TIBMemoField::SetText(KelTextInput(*this, Value));
  }
}

void TKelMemoField::CopyFrom(TField* Source) { CopyKelField(this, Source); }

// ---- numeric fields ----

TKelFloatField::TKelFloatField(ComponentCore* owner) : TFloatField(owner) { RegisterFieldEvents(); }

void TKelFloatField::CopyFrom(TField* Source) {
  CopyKelField(this, Source);
  if (auto* numeric = qobject_cast<TFloatField*>(Source)) {
    SetDisplayFormat(numeric->DisplayFormat());
    SetEditFormat(numeric->EditFormat());
    SetMinValue(numeric->MinValue());
    SetMaxValue(numeric->MaxValue());
  }
}

TKelIntegerField::TKelIntegerField(ComponentCore* owner) : TIntegerField(owner) { RegisterFieldEvents(); }

void TKelIntegerField::CopyFrom(TField* Source) {
  CopyKelField(this, Source);
  if (auto* numeric = qobject_cast<TIntegerField*>(Source)) {
    SetDisplayFormat(numeric->DisplayFormat());
    SetEditFormat(numeric->EditFormat());
    SetMinValue(numeric->MinValue());
    SetMaxValue(numeric->MaxValue());
  }
}

TKelSmallIntField::TKelSmallIntField(ComponentCore* owner) : TKelIntegerField(owner) {
  SetDataType(ftSmallint);
  SetMinValue(-32768);
  SetMaxValue(32767);
}

// ---- date-time and date fields ----

TKelDateTimeField::TKelDateTimeField(ComponentCore* owner) : TDateTimeField(owner) {}

void TKelDateTimeField::SetText(const QString& Value) {
  int separator = Value.indexOf(QLatin1Char(','));
  if (separator < 0) separator = Value.indexOf(QLatin1Char('-'));
  const QString text = separator < 0 ? ConvertirFecha(Value)
                                     : ConvertirFecha(Value.left(separator)) + QLatin1Char(' ') +
                                           Value.mid(separator + 1, 255);
  SetAsString(text);
}

void TKelDateTimeField::CopyFrom(TField* Source) {
  CopyFieldProperties(this, Source);
  if (auto* dateTime = qobject_cast<TDateTimeField*>(Source)) SetDisplayFormat(dateTime->DisplayFormat());
  if (auto* same = qobject_cast<TKelDateTimeField*>(Source)) SetDelayPost(same->DelayPost());
}

void TKelDateTimeField::GetText(QString& Text, bool DisplayText) const {
  TDateTimeField::GetText(Text, DisplayText);
  static const QStringList zeroDates{"00/00/00",   "0/00/00",   "0/0/00",
                                     "00/00/0000", "0/00/0000", "0/0/0000"};
  if (zeroDates.contains(Text)) Text.clear();
}

TDateTime TKelDateTimeField::ParseText(const QString& Text) const { return StrToDateTime(Text, DmySettings()); }

QString TKelDateTimeField::ConvertirFecha(const QString& Fecha) const {
  TDateTime workDate = 0;
  if (!VariableDate(QStringLiteral("FECHA_TRABAJO"), workDate)) workDate = Date();
  const QStringList parts = FormatDateTime(QStringLiteral("dd/mm/yyyy"), workDate, DmySettings()).split('/');
  const QString& day = parts[0];
  const QString& month = parts[1];
  const QString& year = parts[2];
  const QString p = Fecha.toUpper();
  const QChar slash = QLatin1Char('/');
  QString result;
  if (p.contains(slash)) {
    result = Fecha;
  } else if (p.size() == 1) {
    const QChar c = p[0];
    if (c == QLatin1Char('T')) {
      result = day + slash + month + slash + year;
    } else if (c == QLatin1Char('M')) {
      const QDate first = DateTimeToQDate(workDate);
      const QDate last = QDate(first.year(), first.month(), 1).addMonths(1).addDays(-1);
      result = FormatDateTime(QStringLiteral("dd/mm/yyyy"), QDateToDateTime(last), DmySettings());
    } else if (c == QLatin1Char('A')) {
      result = QStringLiteral("31/12/") + year;
    } else if (c == QLatin1Char('N')) {
      result = DateTimeToStr(Now(), DmySettings());
    } else if (c.isDigit()) {
      result = QString(c) + slash + month + slash + year;
    }
  } else if (p.size() == 2) {
    QString digits;
    for (QChar c : p) {
      if (c.isDigit()) digits += c;
    }
    result = (digits.isEmpty() ? day : digits) + slash + month + slash + year;
  } else if (p.size() == 3) {
    result = p.left(1) + slash + p.mid(1, 2) + slash + year;
  } else if (p.size() == 4) {
    result = p.left(2) + slash + p.mid(2, 2) + slash + year;
  } else if (p.size() == 5) {
    result = p.left(1) + slash + p.mid(1, 2) + slash + Century(p.mid(3, 2));
  } else if (p.size() == 6) {
    result = p.left(2) + slash + p.mid(2, 2) + slash + Century(p.mid(4, 2));
  } else if (p.size() == 8) {
    result = p.left(2) + slash + p.mid(2, 2) + slash + p.mid(4, 4);
  } else {
    result = Fecha;
  }

  const QString dataSetName = DataSet() ? DataSet()->Name() : QString();
  TDateTime typed = 0;
  if (dataSetName != QLatin1String("CS") && TryStrToDateTime(result, typed, DmySettings())) {
    TDateTime limit = 0;
    if (VariableDate(QStringLiteral("FECHA_MIN_TRABAJO"), limit) && typed < limit) {
      InformationMessage(QStringLiteral("La fecha introducida es anterior a ") +
                         GetVariable(QStringLiteral("FECHA_MIN_TRABAJO")) +
                         QString::fromUtf8(" y puede ser errónea. ") + dataSetName);
    }
    if (VariableDate(QStringLiteral("FECHA_MAX_TRABAJO"), limit) && typed > limit) {
      InformationMessage(QStringLiteral("La fecha introducida es posterior a ") +
                         GetVariable(QStringLiteral("FECHA_MAX_TRABAJO")) +
                         QString::fromUtf8(" y puede ser errónea. ") + dataSetName);
    }
  }
  return result;
}

TKelDateField::TKelDateField(ComponentCore* owner) : TKelDateTimeField(owner) { SetDataType(ftDate); }

QString TKelDateField::DefaultText(TDateTime value) const { return DateToStr(value); }

TDateTime TKelDateField::ParseText(const QString& Text) const { return StrToDate(Text, DmySettings()); }

}  // namespace ov
