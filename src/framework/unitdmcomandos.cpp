// TDM: running the commands of the database menus and recording forms with their components.
#include "framework/unitdmcomandos.h"

#include "dbservices/keldb.h"
#include "dbservices/keldbsettings.h"
#include "dbservices/keldbutils.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "foundation/kelfileutils.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "framework/kelappmenus.h"
#include "framework/relevoteclado.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "framework/unitkelformbase.h"
#include "platform/classregistry.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include <optional>

namespace ov {

namespace {

// The version of the running program: the start-up object's, else the program file's.
QString VersionPrograma() {
  const QString version = DatoArranque("AppVersion");
  return version.isEmpty() ? GetFileVersion(QCoreApplication::applicationFilePath()) : version;
}

// Shows the new form modally when its creator cannot leave it beside itself.
void MostrarComoElCreador(TKelFormBase* creador, TForm* form) {
  if (form && (creador->IsModal() || creador->BorderStyle() == bsNone)) form->ShowModal();
}

// The first form of the screen whose code (base name, upper-cased) is the upper-cased code.
TForm* BuscarForm(const QString& codigo) {
  const QString buscado = codigo.toUpper();
  TScreen* screen = Screen();
  for (int i = 0; screen && i < screen->FormCount(); ++i)
    if (NombreBaseForm(screen->Forms(i)).toUpper() == buscado) return screen->Forms(i);
  return nullptr;
}

// The program's own form class of a form code ("T" and the form's name): a form no one recorded
// yet opens as well. Null when the program has no form class of that name.
const QMetaObject* ClaseDelPrograma(const QString& codigo) {
  const QMetaObject* clase = GetClass(QLatin1Char('T') + codigo);
  return clase && ClassNameChain(clase).contains(QLatin1String("TKelFormBase")) ? clase : nullptr;
}

QObject* BuscarComponente(TForm* form, const QString& nombre) {
  const QString buscado = nombre.toUpper();
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (form->Components(i)->Name().toUpper() == buscado) return ObjectOf(form->Components(i));
  return nullptr;
}

void Asignar(TIBQuery* query, const QString& nombre, const QString& valor) {
  if (valor.isEmpty())
    query->ParamByName(nombre)->Clear();
  else
    query->ParamByName(nombre)->SetAsString(valor);
}

// Runs a statement with its parameters; answers the first row's fields by name (none without a row).
struct Consulta {
  TIBQuery* query;
  Consulta(TIBQuery* q, const QString& sql) : query(q) {
    query->Close();
    query->SQL()->SetText(sql);
    query->Prepare();
  }
  Consulta& Con(const QString& nombre, const QString& valor) {
    Asignar(query, nombre, valor);
    return *this;
  }
};

QString PrimerValor(TIBQuery* query) {
  query->Open();
  const QString valor = query->Eof() ? QString() : query->Fields().Fields(0)->AsString();
  query->Close();
  return valor;
}

QString CodigoTipo(TIBQuery* query, const QString& tabla, const QString& condicion) {
  // The kinds are the installation's own: read once per connection (kind "codigo"); one not
  // found is asked again.
  const QString* codigo =
      query->Database()->Cache().Valor<QString>("codigo", tabla + '\n' + condicion, [&]() -> std::optional<QString> {
        const QString leido = PrimerValor(
            Consulta(query, QStringLiteral("select CODIGO from ") + tabla + QStringLiteral(" where ") + condicion)
                .query);
        if (leido.isEmpty()) return std::nullopt;
        return leido;
      });
  return codigo ? *codigo : QString();
}

enum class Clase { Menu, Popup, Entrada, Boton, Otra };

Clase ClaseDe(const QObject* componente) {
  if (qobject_cast<const TMainMenu*>(componente)) return Clase::Menu;
  if (qobject_cast<const TPopupMenu*>(componente)) return Clase::Popup;
  if (qobject_cast<const TMenuItem*>(componente)) return Clase::Entrada;
  if (InheritsFrom(componente, "TButtonControl") || InheritsFrom(componente, "TSpeedButton") ||
      InheritsFrom(componente, "TKelSpeedButton"))
    return Clase::Boton;
  return Clase::Otra;
}

// Records the components of one form on the connection's queries. The form's stored rows are read
// once and compared in memory, so that only the changed ones are written, by one prepared statement.
class Protocolo {
 public:
  Protocolo(TKelDB* db, const QString& aplicacion, const QString& codForm);

  // Records the component (the form itself when null) and its children; answers its code.
  QString Componente(const QString& perteneceA, QObject* componente);
  // Removes the fixed rows under the parent (the top level when empty) that are not in the list.
  void BorrarOtros(const QString& perteneceA, const QStringList& codigos);

 private:
  struct Fila {
    QString descripcion, perteneceA, tipo, etiqueta;
    bool fijo = false;
  };

  QString Tipo(const QString& condicion);
  // The code of the stored row of a nameless component: same caption, parent and type, none empty.
  QString PorEtiqueta(const QString& etiqueta, const QString& perteneceA, const QString& tipo) const;
  void Guardar(const QString& codigo, const Fila& fila);

  TIBQuery* ro_;
  TIBQuery* rw_;
  QString aplicacion_, codForm_;
  QHash<QString, QString> tipos_;  // type code by condition
  QHash<QString, Fila> filas_;     // stored rows by code
  bool guardarPreparado_ = false;
};

Protocolo::Protocolo(TKelDB* db, const QString& aplicacion, const QString& codForm)
    : ro_(db->DefaultROQuery()), rw_(db->DefaultRWQuery()), aplicacion_(aplicacion), codForm_(codForm) {
  Consulta(ro_, QStringLiteral("select CODIGO, DESCRIPCION, PERTENECE_A, COD_FORM_COMP_TIPO, ETIQUETA, ES_FIJO from "
                               "Z_FORM_COMPONENT where COD_APLICACION = :COD_APLICACION and COD_FORM = :COD_FORM "))
      .Con("COD_APLICACION", aplicacion_)
      .Con("COD_FORM", codForm_);
  ro_->Open();
  const auto campo = [this](int i) { return ro_->Fields().Fields(i)->AsString(); };
  for (; !ro_->Eof(); ro_->Next())
    filas_.insert(campo(0), Fila{campo(1), campo(2), campo(3), campo(4), campo(5) == QLatin1String("S")});
  ro_->Close();
}

QString Protocolo::Tipo(const QString& condicion) {
  auto it = tipos_.constFind(condicion);
  if (it == tipos_.constEnd())
    it = tipos_.insert(condicion, CodigoTipo(ro_, QStringLiteral("Z_FORM_COMPONENT_TIPO"), condicion));
  return *it;
}

QString Protocolo::PorEtiqueta(const QString& etiqueta, const QString& perteneceA, const QString& tipo) const {
  if (etiqueta.isEmpty() || perteneceA.isEmpty() || tipo.isEmpty()) return QString();
  for (auto it = filas_.constBegin(); it != filas_.constEnd(); ++it)
    if (it->etiqueta == etiqueta && it->perteneceA == perteneceA && it->tipo == tipo) return it.key();
  return QString();
}

void Protocolo::Guardar(const QString& codigo, const Fila& fila) {
  if (!guardarPreparado_) {
    Consulta(rw_, QStringLiteral("execute procedure Z_FORM_COMP_REGISTRA :COD_APLICACION, :COD_FORM, :CODIGO, "
                                 ":DESCRIPCION, :PERTENECE_A, :COD_FORM_COMP_TIPO, :ETIQUETA "))
        .Con("COD_APLICACION", aplicacion_)
        .Con("COD_FORM", codForm_);
    guardarPreparado_ = true;
  }
  Asignar(rw_, QStringLiteral("CODIGO"), codigo);
  Asignar(rw_, QStringLiteral("DESCRIPCION"), fila.descripcion);
  Asignar(rw_, QStringLiteral("PERTENECE_A"), fila.perteneceA);
  Asignar(rw_, QStringLiteral("COD_FORM_COMP_TIPO"), fila.tipo);
  Asignar(rw_, QStringLiteral("ETIQUETA"), fila.etiqueta);
  rw_->ExecSQL();
  filas_.insert(codigo, fila);
}

QString Protocolo::Componente(const QString& perteneceA, QObject* componente) {
  QString nombre, etiqueta, condicion;
  const Clase clase = componente ? ClaseDe(componente) : Clase::Otra;
  if (!componente) {
    nombre = QStringLiteral("SYS_FORMABRIR");
  } else {
    nombre = CoreOf(componente)->Name();
    switch (clase) {
      case Clase::Menu: condicion = QStringLiteral("ES_MAIN_MENU = 'S' "); break;
      case Clase::Popup: condicion = QStringLiteral("ES_POPUP_MENU = 'S' "); break;
      case Clase::Entrada:
        condicion = QStringLiteral("ES_MENU_ITEM = 'S' ");
        etiqueta = static_cast<TMenuItem*>(componente)->Caption();
        if (EsMenuDinamico(componente)) {
          Log(tlTrace, QStringLiteral("No protocolizamos el menú ") + nombre + "(" + etiqueta +
                           QStringLiteral(") porque es dinámico."));
          return QString();
        }
        break;
      default:
        condicion = QStringLiteral("ES_BOTON = 'S' ");
        // A button without a caption of its own is known by its text.
        for (const QString& propiedad : {QStringLiteral("Caption"), QStringLiteral("Text")}) {
          if (!IsPublishedProp(componente, propiedad)) continue;
          etiqueta = GetPropValue(componente, propiedad).toString();
          break;
        }
    }
  }
  const QString tipo = condicion.isEmpty() ? QString() : Tipo(condicion);
  nombre = nombre.trimmed();
  QString codigo = nombre.isEmpty() ? PorEtiqueta(etiqueta, perteneceA, tipo) : nombre.toUpper();
  Fila fila{nombre == QLatin1String("SYS_FORMABRIR") ? QStringLiteral("ABRIR") : nombre, perteneceA, tipo, etiqueta,
            true};
  const auto guardada = filas_.constFind(codigo);
  bool cambiado = guardada == filas_.constEnd();
  if (!cambiado) {
    cambiado = guardada->descripcion != fila.descripcion || guardada->perteneceA != perteneceA ||
               guardada->tipo != tipo || guardada->etiqueta != etiqueta || !guardada->fijo;
    // A description stored by the users is never replaced.
    fila.descripcion = guardada->descripcion;
  }
  if (!codigo.isEmpty() && cambiado) Guardar(codigo, fila);

  TMenuItem* entradas = clase == Clase::Menu || clase == Clase::Popup ? static_cast<TMenu*>(componente)->Items()
                        : clase == Clase::Entrada                     ? static_cast<TMenuItem*>(componente)
                                                                      : nullptr;
  if (entradas && entradas->Count() > 0) {
    QStringList hijos;
    for (int i = 0; i < entradas->Count(); ++i) hijos << Componente(codigo, entradas->Items(i));
    // Without a code there is no parent to clean under: the form's top level is not this entry's.
    if (!codigo.isEmpty()) BorrarOtros(codigo, hijos);
  }
  return codigo;
}

void Protocolo::BorrarOtros(const QString& perteneceA, const QStringList& codigos) {
  QStringList sobran;
  for (auto it = filas_.constBegin(); it != filas_.constEnd(); ++it)
    if (it->fijo && it->perteneceA == perteneceA && !codigos.contains(it.key())) sobran << it.key();
  if (sobran.isEmpty()) return;
  Consulta(rw_, QStringLiteral("execute procedure Z_FORM_COMP_BORRA :COD_APLICACION, :COD_FORM, :CODIGO "))
      .Con("COD_APLICACION", aplicacion_)
      .Con("COD_FORM", codForm_);
  for (const QString& codigo : sobran) {
    Asignar(rw_, QStringLiteral("CODIGO"), codigo);
    rw_->ExecSQL();
  }
  guardarPreparado_ = false;
  for (const QString& codigo : sobran) filas_.remove(codigo);
}

}  // namespace

QString NombreBaseForm(const TForm* Form) { return StripNumericSuffix(Form->Name(), QStringLiteral("_")); }

void TDM::EjecutarComando(QObject* Sender, const QString& Comando) {
  ComponentCore* core = CoreOf(Sender);
  auto* creador = core ? qobject_cast<TKelFormBase*>(ObjectOf(core->Owner())) : nullptr;
  if (!creador || Comando.isEmpty()) return;
  TKelComando comando(Menus(), Comando);
  // Closed, the new form gives the keyboard back to the window the entry was chosen in.
  TForm* ventana = FormDeLaEleccion(creador);
  const auto crear = [&](const QMetaObject* clase, const QString& texto) {
    const QPointer<TForm> form = CrearFormHijo(creador, clase, 0, texto);
    if (auto* kel = qobject_cast<TKelFormBase*>(form.data())) kel->SetFormLlamador(ventana);
    MostrarComoElCreador(creador, form);
    // Keys typed at once after the choice belong to the new window, not to the one left.
    if (form && form->isVisible() && !form->IsModal()) RelevarTeclado(ventana, form, [] {});
  };

  if (comando.Form().isEmpty()) {
    QString clase = QStringLiteral("TFormCabLinDet");
    if (comando.FormTipo() == 1)
      clase = QStringLiteral("TFormConsulta");
    else if (comando.FormTipo() == 2)
      comando.Parametros().SetValues(QStringLiteral("TIPO_FORM"), QStringLiteral("REJILLA"));
    crear(FindClass(clase), comando.Texto());
    return;
  }
  if (!comando.Comp().isEmpty()) {
    TForm* destino = BuscarForm(comando.Form());
    QObject* componente = destino ? BuscarComponente(destino, comando.Comp()) : nullptr;
    if (const TNotifyEvent click = EventoClick(componente)) click(componente);
    return;
  }
  const QString codigo = comando.Form().toUpper();
  const QString nombreClase = Menus() ? Menus()->ClasesForm().Values(codigo) : QString();
  const QMetaObject* clase = nombreClase.isEmpty() ? ClaseDelPrograma(codigo) : FindClass(nombreClase);
  if (!clase) return;
  // A generic header/lines form builds itself from the form definition of the code.
  TKelComando definicion;
  if (ClassNameChain(clase).contains(QLatin1String("TFormCabLinDet"))) definicion.SetForm(comando.Form());
  crear(clase, definicion.Texto());
}

void TDM::ProtocolizarFormulario(TForm* Form) {
  // Only an administrator's program records: another user's shows the form as the program has it.
  if (!Form || !Administrador()) return;
  const QString base = NombreBaseForm(Form);
  const QString codForm = base.toUpper();
  const QString nombreClase = ClassNameOf(Form);
  const QString clave = CodAplicacion() + QStringLiteral("\\Formularios\\") + codForm;
  try {
    const QString version = VersionPrograma();
    // Recorded once per version; a program without version records every time. What the connection
    // found or made recorded for its version is not read again: the versions of every form are read
    // at the first, and a form not among them is asked again.
    TCacheConexion& conexion = IBDBProd()->Cache();
    const QString registrado = clave + u'\n' + version;
    const auto recordar = [&] { conexion.Valor<bool>("VersionComponentes", registrado, [] { return true; }); };
    if (!version.isEmpty() && conexion.Contiene<bool>("VersionComponentes", registrado)) return;
    const auto guardada = [&] {
      const auto* versiones = conexion.Valor<QHash<QString, QVariant>>("VersionComponentes", CodAplicacion(), [&] {
        return std::optional(RegGetValues(0, CodAplicacion() + QStringLiteral("\\Formularios\\"),
                                          QStringLiteral("VersionComponentes"), IBTrProdRW()));
      });
      QVariant leida = versiones->value(clave);
      return leida.toString() == version ||
             (RegGetValue(0, clave, QStringLiteral("VersionComponentes"), leida, IBTrProdRW()) &&
              leida.toString() == version);
    };
    if (!version.isEmpty() && guardada()) {
      recordar();
      return;
    }

    // A recording that fails (another workstation records the same form) leaves no transaction open.
    TTransactionGuard<TIBTransaction> transaccion(IBTrProdRW());
    TIBQuery* ro = KelDB()->DefaultROQuery();
    QString condicion = QStringLiteral("CODIGO = 'FORMULARIO' ");
    if (Application() && Form == Application()->MainForm())
      condicion = QStringLiteral("ES_PRINCIPAL = 'S' ");
    else if (InheritsFrom(Form, "TFormConsulta"))
      condicion = QStringLiteral("ES_INFORME = 'S' ");
    else if (InheritsFrom(Form, "TFormCabLinDet"))
      condicion = QStringLiteral("ES_CABLINDET = 'S' ");
    else if (InheritsFrom(Form, "TDlgBase"))
      condicion = QStringLiteral("CODIGO = 'DIALOGO' ");
    const QString tipo = CodigoTipo(ro, QStringLiteral("Z_FORM_TIPO"), condicion);

    Consulta(ro, QStringLiteral("select * from Z_FORM where COD_APLICACION = :COD_APLICACION and CODIGO = :CODIGO "))
        .Con("COD_APLICACION", CodAplicacion())
        .Con("CODIGO", codForm);
    ro->Open();
    const auto campo = [ro](const char* n) { return ro->FieldByName(QLatin1String(n))->AsString(); };
    const bool cambiado = ro->Eof() || campo("DESCRIPCION") != base || campo("COD_FORM_TIPO") != tipo ||
                          campo("NOMBRE_CLASE") != nombreClase || campo("ES_FIJO") != QLatin1String("S");
    ro->Close();
    if (cambiado) {
      Consulta(
          KelDB()->DefaultRWQuery(),
          QStringLiteral("execute procedure Z_FORM_REGISTRA :COD_APLICACION, :CODIGO, :DESCRIPCION, :COD_FORM_TIPO, "
                         ":NOMBRE_CLASE "))
          .Con("COD_APLICACION", CodAplicacion())
          .Con("CODIGO", codForm)
          .Con("DESCRIPCION", base)
          .Con("COD_FORM_TIPO", tipo)
          .Con("NOMBRE_CLASE", nombreClase.size() > 60 ? QString() : nombreClase)
          .query->ExecSQL();
    }

    Protocolo protocolo(KelDB(), CodAplicacion(), codForm);
    QStringList codigos;
    const auto anadir = [&codigos](const QString& codigo) {
      if (!codigo.isEmpty()) codigos << codigo;
    };
    anadir(protocolo.Componente(QString(), nullptr));
    for (int i = 0; i < Form->ComponentCount(); ++i) {
      QObject* componente = ObjectOf(Form->Components(i));
      const Clase clase = ClaseDe(componente);
      if (clase != Clase::Otra && clase != Clase::Entrada) anadir(protocolo.Componente(QString(), componente));
    }
    if (!codigos.isEmpty()) protocolo.BorrarOtros(QString(), codigos);
    QVariant salida;
    ExecuteProcedure(IBTrProdRW(), QStringLiteral("Z_FORM_COMP_ARREGLAR"), QVariantList{CodAplicacion(), codForm}, true,
                     salida);
    RegSetValue(0, clave, QStringLiteral("VersionComponentes"), version, IBTrProdRW());
    transaccion.Commit();
    if (!version.isEmpty()) recordar();
  } catch (const std::exception& e) {
    Log(tlError, QStringLiteral("Exception en ProtocolizarFormulario(") + base + QStringLiteral("): ") +
                     QString::fromUtf8(e.what()));
  }
}

}  // namespace ov
