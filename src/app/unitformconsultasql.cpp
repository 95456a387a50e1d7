#include "app/unitformconsultasql.h"

#include <QHash>

#include "datasets/kelibquery.h"
#include "dbservices/ibfbtable.h"
#include "dbservices/keldbdataset.h"
#include "firebird/ib.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "framework/errorbd.h"
#include "framework/kelappmenus.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitformbase.h"
#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// What the console does with a text: open a form on Comando (a report when Informe), or run
// Ejecutar after asking.
struct TInterpretacion {
  TKelComando Comando;
  bool Informe = false;
  QString Ejecutar;
  bool AbreForm() const { return !Comando.NombreTabla().isEmpty() || !Comando.SQL().isEmpty(); }
};

// The name the engine reads for a name as typed: a plain name in any case is its upper-cased
// self, as the engine reads it without quotes; any other stays as typed.
QString NombreDelMotor(const QString& Nombre) {
  const QString normal = QuoteIdentifier(Nombre, false);
  return normal.startsWith(QLatin1Char('"')) ? Nombre : normal;
}

void Rejilla(TKelComando& Comando, const QString& Tabla, bool MostrarTodo) {
  Comando.SetNombreTabla(Tabla);
  Comando.Parametros().Add(QStringLiteral("TIPO_FORM=REJILLA"));
  Comando.SetMostrarTodo(MostrarTodo);
}

// A single word: a relation opens as a grid of every row; a procedure with output columns as a
// form, one with only input parameters as a report on its execute statement, one with neither
// is run.
void InterpretarNombre(TIBDatabase* Database, const QString& Nombre, TInterpretacion& Resultado) {
  const QString motor = NombreDelMotor(Nombre);
  const TIBFBTable meta(Database, motor);
  if (meta.Kind() == 1) {
    Rejilla(Resultado.Comando, motor, true);
  } else if (meta.Kind() == 2) {
    Resultado.Informe = meta.ParamCount() > 0;
    if (meta.FieldCount() > 0) {
      Resultado.Comando.SetNombreTabla(motor);
      Resultado.Comando.SetMostrarTodo(true);
    } else if (Resultado.Informe) {
      Resultado.Comando.SetSQL(meta.GenExecProcSQL());
    } else {
      Resultado.Ejecutar = meta.GenExecProcSQL();
    }
  } else {
    throw Exception(QStringLiteral("No se reconoce el tipo (tabla o proc.) de ") + Nombre);
  }
}

// The form that shows what the user typed runs it in its own transaction: there too each run may
// define, the first one already done as the form opened.
void NotarDefiniciones(TForm* Form) {
  auto* form = qobject_cast<TFormBase*>(Form);
  if (!form) return;
  form->IBT()->NoteDefinition();
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* dataSet = qobject_cast<TIBCustomDataSet*>(ObjectOf(form->Components(i))))
      dataSet->QSelect()->SetMayDefine(true);
}

}  // namespace

TFormConsultaSQL::TFormConsultaSQL(ComponentCore* owner) : TFormCabLinDet(owner) {}

void TFormConsultaSQL::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  Nombrar(QStringLiteral("FormConsultaSQL"));
  SetCaption(QStringLiteral("Consultas SQL"));
  PanelCab->SetHeight(288);
  PanelCab->SetAlign(alClient);
  PCCab->Pages(0)->SetBorderWidth(4);
  LblSql = Make<TLabel>(this, PCCab->Pages(0), QStringLiteral("LblSql"));
  LblSql->SetCaption(QStringLiteral("Instrucción SQL, o nombre de tabla o procedimiento:"));
  LblSql->SetAlign(alTop);
  MemoSql = Make<TMemo>(this, PCCab->Pages(0), QStringLiteral("MemoSql"));
  MemoSql->SetText(QString());
  MemoSql->SetAlign(alClient);
  PanelBottom->SetVisible(true);
  BtnAceptar->OnClick = [this](QObject* sender) { BtnAceptarClick(sender); };
}

void TFormConsultaSQL::FormCreate(QObject* Sender) {
  TFormCabLinDet::FormCreate(Sender);
  SetListaPermitida(false);
}

void TFormConsultaSQL::DoShow() {
  TFormCabLinDet::DoShow();
  SetActiveControl(MemoSql);
}

void TFormConsultaSQL::BtnAceptarClick(QObject*) {
  try {
    Interpretar();
  } catch (const EIBError&) {
    // The engine's own text stays under the line that says what failed.
    throw EFalloEn(QStringLiteral("Error en la instrucción"));
  }
}

void TFormConsultaSQL::Interpretar() {
  const QString sql = Trim(MemoSql->Text());
  QString mayusculas = sql;
  for (QChar& c : mayusculas)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  mayusculas = mayusculas.toUpper();

  TKelIBQuery query;
  query.SetDatabase(IBT()->DefaultDatabase());
  query.SetTransaction(IBT());
  // What the user typed may call a procedure that defines through execute statement.
  query.QSelect()->SetMayDefine(true);
  TInterpretacion accion;
  if (mayusculas.startsWith(QLatin1String("G:"))) {
    accion.Informe = true;
    accion.Comando.SetNombreTabla(NombreDelMotor(sql.mid(2)));
  } else if (mayusculas.startsWith(QLatin1String("T:"))) {
    Rejilla(accion.Comando, NombreDelMotor(sql.mid(2)), false);
  } else if (!mayusculas.contains(u' ')) {
    InterpretarNombre(IBT()->DefaultDatabase(), sql, accion);
  } else {
    // A query with common table expressions (WITH) is a query as SELECT is.
    const QString palabra = mayusculas.section(u' ', 0, 0);
    const bool consulta = palabra == QLatin1String("SELECT") || palabra == QLatin1String("WITH");
    if (!consulta && palabra != QLatin1String("EXECUTE")) {
      accion.Ejecutar = sql;
    } else {
      query.SQL()->SetText(sql);
      query.Prepare();
      accion.Informe = query.Params().Count() > 0;
      query.SQL()->Clear();
      if (consulta || accion.Informe) {
        accion.Comando.SetSQL(sql);
        accion.Comando.Parametros().Add(QStringLiteral("TIPO_FORM=REJILLA"));
        accion.Comando.SetMostrarTodo(true);
      } else {
        accion.Ejecutar = sql;
      }
    }
  }

  if (accion.AbreForm()) {
    const QMetaObject* clase =
        accion.Informe ? FindClass(QStringLiteral("TFormConsulta")) : &TFormCabLinDet::staticMetaObject;
    NotarDefiniciones(CrearFormHijo(this, clase, 0, accion.Comando.Texto()));
  } else if (!accion.Ejecutar.isEmpty() && PreguntaSiNo(QStringLiteral("¿Quiere ejecutar la instrucción?"))) {
    query.SQL()->SetText(accion.Ejecutar);
    if (!IBT()->Active()) IBT()->StartTransaction();
    int filas = 0;
    try {
      query.ExecSQL();
      filas = query.RowsAffected();
      IBT()->Commit();
    } catch (...) {
      if (IBT()->Active()) IBT()->Rollback();
      throw;
    }
    // What the statement did to its rows, by its first word.
    static const QHash<QString, QString> hechas = {{QStringLiteral("INSERT"), QStringLiteral("añadida")},
                                                   {QStringLiteral("UPDATE"), QStringLiteral("modificada")},
                                                   {QStringLiteral("MERGE"), QStringLiteral("modificada")},
                                                   {QStringLiteral("DELETE"), QStringLiteral("borrada")}};
    const QString hecha = hechas.value(mayusculas.section(u' ', 0, 0));
    if (!hecha.isEmpty())
      MostrarMensaje(filas == 1 ? QStringLiteral("1 fila %1.").arg(hecha)
                                : QStringLiteral("%1 filas %2s.").arg(filas).arg(hecha));
  }
}

}  // namespace ov
