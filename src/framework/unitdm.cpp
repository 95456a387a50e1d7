#include "framework/unitdm.h"

#include "dbservices/keldb.h"
#include "dbservices/keldbsettings.h"
#include "dbservices/keldbutils.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "foundation/kelfileutils.h"
#include "foundation/trace.h"
#include "foundation/vetraudplistener.h"
#include "framework/errorbd.h"
#include "framework/kelappmenus.h"
#include "framework/unitdlgabrirbd.h"
#include "framework/unitdmprincipal.h"
#include "framework/unitformbase.h"
#include "framework/unitkelformbase.h"
#include "platform/apphooks.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/make.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace ov {

namespace {

constexpr int kUDP = 17;

const char* const kBorrarConexion = "delete from TPV_DATOS_CONEXION where ID_CONEXION = CURRENT_CONNECTION ";

void SetTransactionParams(TIBTransaction* transaction, const QString& access) {
  transaction->Params().Assign(QStringList{access, "read_committed", "rec_version", "nowait"});
}

// Runs a statement without result on the query and commits its transaction.
void EjecutarYConfirmar(TIBQuery* query, const QString& sql, const std::function<void(TIBQuery*)>& bind = {}) {
  query->SQL()->SetText(sql);
  if (bind) {
    query->Prepare();
    bind(query);
  }
  query->ExecSQL();
  query->Transaction()->Commit();
}

}  // namespace

// A dataset of a form as it stood when the connection went: its record and what was typed and
// not yet posted.
struct TDM::EstadoDataSet {
  QPointer<TFormBase> form;  // opens the dataset again with its parameters
  QPointer<TIBCustomDataSet> dataSet;
  QString claves;  // the key fields (";"), empty: the record number places it
  QVariantList valoresClave;
  int recNo = -1;
  TDataSetState estado = dsBrowse;
  QList<std::pair<QString, QVariant>> tecleados;
  QList<std::pair<QString, QVariant>> leidos;  // an edit: what the typed fields held when read
};

TDM::TDM(ComponentCore* owner) : TDataModule(owner) {}

TDM::~TDM() {
  DataModuleDestroy();
  BeforeDestruction();
}

void TDM::CreateComponents() {
  TDataModule::CreateComponents();
  ibDBProd_ = Make<TIBDatabase>(this, "IBDBProd");
  ibTrProdRO_ = Make<TIBTransaction>(this, "IBTrProdRO");
  SetTransactionParams(ibTrProdRO_, "read");
  ibTrProdRO_->SetDefaultDatabase(ibDBProd_);
  ibTrProdRW_ = Make<TIBTransaction>(this, "IBTrProdRW");
  SetTransactionParams(ibTrProdRW_, "write");
  ibTrProdRW_->SetDefaultDatabase(ibDBProd_);
  ibDBProd_->SetLoginPrompt(false);
  ibDBProd_->SetDefaultTransaction(ibTrProdRO_);
}

void TDM::AfterConstruction() {
  DataModuleCreate();
  TDataModule::AfterConstruction();
}

void TDM::DataModuleCreate() {
  CheckOwner();
  codAplicacion_ = dmPrincipal_->CodAplicacion;
  connectionStr_ = dmPrincipal_->GetConnectionStr();
  userName_ = dmPrincipal_->Usuario;
  roleName_ = dmPrincipal_->Grupo;
  userPwd_ = dmPrincipal_->Clave;
  SetDatabaseParams();
  kelDB_ = TKelDB::CreateFromConnection(ibDBProd_, ibTrProdRO_, ibTrProdRW_);
  try {
    StartListener(ReadCodAplicacionYPuertos());
    Registrar();
    ReadEmpresa();
    // The read-only transaction goes on to the menus: it reads committed rows, so its end and a
    // new begin between them would only cost the server two answers.
    CrearMenus();
  } catch (...) {
    ArranqueRechazado(*ibDBProd_, roleName_, dmPrincipal_->XMLFileName);
  }
}

void TDM::CrearMenus() {
  TForm* principal = Application() ? Application()->MainForm() : nullptr;
  ProtocolizarFormulario(principal);
  menus_ = std::make_unique<TKelAppMenus>(kelDB_.get(), codAplicacion_);
  menus_->OnComando = [this](QObject* sender, const QString& comando) { EjecutarComando(sender, comando); };
  menus_->AsignarShortCuts = true;
  TKelFormMenu* formMenu = menus_->AplicarMenus(principal);
  if (auto* base = qobject_cast<TFormBase*>(principal)) base->SetFormMenu(formMenu);
}

void TDM::CheckOwner() {
  QObject* owner = ObjectOf(Owner());
  if (!qobject_cast<TDataModule*>(owner))
    throw Exception("TDM.DataModuleCreate error interno: No se ha asignado FDMPrincipal.");
  dmPrincipal_ = qobject_cast<TDMPrincipal*>(owner);
  if (!dmPrincipal_) throw Exception("TDM.DataModuleCreate error interno: El owner no es de tipo TDMPrincipal.");
}

void TDM::SetDatabaseParams() {
  ibDBProd_->SetDatabaseName(connectionStr_);
  ParametrosConexion(*ibDBProd_, userName_, roleName_, userPwd_);
}

QList<int> TDM::ReadCodAplicacionYPuertos() {
  // One statement: the application's row (the first by code when the program names none) beside
  // each listening port the database offers, in their order; a row without port when it offers none.
  const bool nombrada = !codAplicacion_.isEmpty();
  TIBQuery* query = kelDB_->DefaultROQuery();
  query->SQL()->SetText(QStringLiteral("select a.CODIGO, p.S_PUERTO from RDB$DATABASE left join %1 left join "
                                       "UT_GET_PUERTOS_ESCUCHA p on 1 = 1")
                            .arg(nombrada ? QStringLiteral("Z_APLICACION a on a.CODIGO = :CODIGO")
                                          : QStringLiteral("(select first 1 CODIGO from Z_APLICACION order by "
                                                           "CODIGO) a on 1 = 1")));
  if (nombrada) {
    query->Prepare();
    query->ParamByName("CODIGO")->SetAsString(codAplicacion_);
  }
  query->Open();
  const bool found = !query->FieldByName("CODIGO")->IsNull();
  if (found) codAplicacion_ = query->FieldByName("CODIGO")->AsString();
  QList<int> puertos;
  for (; !query->Eof(); query->Next())
    if (!query->FieldByName("S_PUERTO")->IsNull()) puertos << query->FieldByName("S_PUERTO")->AsInteger();
  query->Close();
  if (!found)
    throw Exception(
        QStringLiteral("No existe ningún código de aplicación para Ovanta en la base de datos (Z_APLICACION)."));
  return puertos;
}

void TDM::StartListener(const QList<int>& puertos) {
  // The first port is the installation's central service: never a candidate.
  const QList<int> candidatos = puertos.mid(1);
  const auto libre =
      std::find_if(candidatos.cbegin(), candidatos.cend(), [](int puerto) { return IsFreePort(puerto, kUDP); });
  if (libre == candidatos.cend()) {
    puerto_ = -1;
    return;
  }
  puerto_ = *libre;
  listener_ = new TVetraUDPListener(
      puerto_, [this](TVetraUDPListener*) { ListenerDestroyed(); }, [this] { ListenerCommand(); });
}

void TDM::Registrar() {
  // The row is written with the simulation mode: both are committed together.
  const int simulacion = dmPrincipal_->ModoPruebas ? 3 : 1;
  QVariant out;
  ExecuteProcedure(
      ibTrProdRW_, "Z_SET_CONEXION",
      QVariantList{codAplicacion_, QVariant(), puerto_, dmPrincipal_->HostName, dmPrincipal_->UsuarioSO, simulacion},
      true, out);
  const QVariantList salida = out.toList();
  idConexion_ = salida.value(0).toInt();
  simulacion_ = simulacion;
  administrador_ = salida.value(2).toString() == QLatin1String("S");
  // A stored agenda scale the database does not know gave way to the default.
  if (const QString aviso = salida.value(1).toString(); !aviso.isEmpty()) Log(tlWarning, aviso);
}

void TDM::ReadEmpresa() {
  TIBQuery* query = kelDB_->DefaultROQuery();
  query->SQL()->SetText(
      "select a.NOMBRE, a.NOMBRE_CORTO, a.CIF_NIF, a.TELEFONO, a.CORREO_E, b.SERVIDOR_SMTP, b.SERVIDOR_SINC_TPV "
      "from EMPRESA a join EMPRESA_COMUNICACION b on a.CODIGO = b.CODIGO ");
  query->Open();
  if (!query->Eof()) {
    const QString smtp = query->FieldByName("SERVIDOR_SMTP")->AsString();
    if (!smtp.isEmpty()) dmPrincipal_->ServidorSMTP = smtp;
    nombre_ = query->FieldByName("NOMBRE")->AsString();
    nombreCorto_ = query->FieldByName("NOMBRE_CORTO")->AsString();
    cifNif_ = query->FieldByName("CIF_NIF")->AsString();
    telefono_ = query->FieldByName("TELEFONO")->AsString();
    correoE_ = query->FieldByName("CORREO_E")->AsString();
    if (dmPrincipal_->EmailFrom.isEmpty()) dmPrincipal_->EmailFrom = correoE_;
  }
  query->Close();
}

void TDM::SetSimulacion(int Valor) {
  if (Valor == simulacion_) return;
  simulacion_ = Valor;
  EjecutarYConfirmar(kelDB_->DefaultRWQuery(),
                     "update TPV_DATOS_CONEXION set SIMULACION = :SIMULACION where ID_CONEXION = CURRENT_CONNECTION ",
                     [Valor](TIBQuery* query) { query->ParamByName("SIMULACION")->SetAsInteger(Valor); });
}

QString TDM::ExcelPath() {
  if (!excelPath_ && GetConectado()) excelPath_ = GetExcelPath(ibTrProdRW_);
  return excelPath_.value_or(QString());
}

void TDM::SetExcelPath(const QString& Ruta) {
  if (Ruta == ExcelPath()) return;
  excelPath_ = Ruta;
  RegSetValue(RegScopeUser, "RUZOVIVIVIR\\OPCIONES\\EXPORT", "EXCEL_PATH", Ruta, ibTrProdRW_);
}

bool TDM::GetConectado() const { return kelDB_ && kelDB_->IsConnected(); }

void TDM::SetConectado(bool Valor) {
  if (Valor == GetConectado()) return;
  if (Valor) {
    kelDB_->Open();
    Registrar();
    return;
  }
  if (UsadoPorForms()) return;
  EjecutarYConfirmar(kelDB_->DefaultRWQuery(), kBorrarConexion);
  kelDB_->Close();
}

bool TDM::UsadoPorForms() const {
  TScreen* screen = Screen();
  TForm* main = Application() ? Application()->MainForm() : nullptr;
  for (int i = 0; screen && i < screen->FormCount(); ++i) {
    auto* form = qobject_cast<TKelFormBase*>(screen->Forms(i));
    // The main form follows the current connection: it never keeps the previous one open.
    if (form && form != main && form->DataModule() == this) return true;
  }
  return false;
}

namespace {

using TValores = QList<std::pair<QString, QVariant>>;

// Whether the field's value changed in the record being edited or inserted (an insert: whether it
// has one). Only what is in memory is read: a blob neither read nor written here is unchanged, and
// one whose content as read is not in memory changed when it was written.
bool Cambiado(TIBCustomDataSet* dataSet, TField* field) {
  if (field->IsBlob() && !dataSet->BlobHeld(field)) return false;
  if (dataSet->State() == dsInsert) return !field->IsNull();
  if (field->IsBlob() && !dataSet->BlobHeld(field, true)) return dataSet->BlobWritten(field);
  return field->AsVariant() != field->OldValue();
}

// What was typed in the record being edited or inserted: the fields of the record whose value
// changed, those the server computes for a view among them.
TValores Tecleados(TIBCustomDataSet* dataSet) {
  TValores tecleados;
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TField* field = dataSet->Fields().Fields(i);
    const bool delRegistro = field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc;
    if (delRegistro && !field->ReadOnly() && Cambiado(dataSet, field))
      tecleados.append({field->FieldName(), field->AsVariant()});
  }
  return tecleados;
}

// The values the named fields had when the record was read; a blob's only when it is in memory
// (without it the edit is checked against the row as it is read again).
TValores Leidos(TIBCustomDataSet* dataSet, const TValores& tecleados) {
  TValores leidos;
  for (const auto& [campo, valor] : tecleados) {
    TField* field = dataSet->FieldByName(campo);
    if (!field->IsBlob() || dataSet->BlobHeld(field, true)) leidos.append({campo, field->OldValue()});
  }
  return leidos;
}

}  // namespace

void TDM::GuardarEstados() {
  TScreen* screen = Screen();
  for (int f = 0; screen && f < screen->FormCount(); ++f) {
    auto* form = qobject_cast<TKelFormBase*>(screen->Forms(f));
    if (!form || form->DataModule() != this) continue;
    const auto delForm = estados_.size();
    for (int i = 0; i < form->ComponentCount(); ++i) {
      auto* dataSet = qobject_cast<TIBCustomDataSet*>(ObjectOf(form->Components(i)));
      if (!dataSet || !dataSet->Active() || dataSet->Database() != ibDBProd_) continue;
      auto* base = qobject_cast<TFormBase*>(form);
      const QStringList claves = base ? base->ClavesDelRegistro(dataSet) : dataSet->PrimaryKeyFields();
      EstadoDataSet estado{base, dataSet, claves.join(';'), {}, dataSet->RecNo(), dataSet->State(), {}, {}};
      if (estado.estado == dsEdit || estado.estado == dsInsert) {
        // The text of an open cell editor or of a control not yet left goes into its field first.
        GuardedCall([dataSet] { dataSet->UpdateRecord(); });
        estado.tecleados = Tecleados(dataSet);
        if (estado.estado == dsEdit) estado.leidos = Leidos(dataSet, estado.tecleados);
      }
      for (const QString& clave : claves)
        if (TField* field = dataSet->FindField(clave)) estado.valoresClave << field->OldValue();
      if (estado.valoresClave.size() != claves.size()) estado.claves.clear();
      estados_.push_back(std::move(estado));
    }
    // Opened again from the level above down: a level reads its parameters from those above it.
    std::stable_sort(
        estados_.begin() + std::ptrdiff_t(delForm), estados_.end(),
        [](const EstadoDataSet& a, const EstadoDataSet& b) { return a.dataSet->Level() < b.dataSet->Level(); });
  }
  // The edits are kept here; the datasets close as they are with the dropped attachment (a cancel
  // would run the steps of a move, a commit among them, on the lost connection).
}

std::vector<std::exception_ptr> TDM::Reconectar() {
  Log(tlWarning, "Reconectar " + connectionStr_);
  if (estados_.empty()) GuardarEstados();
  ibDBProd_->DropConnection();
  kelDB_->Open();
  Registrar();
  conexionPerdida_ = false;
  TScreen* screen = Screen();
  for (int f = 0; screen && f < screen->FormCount(); ++f) {
    auto* form = qobject_cast<TKelFormBase*>(screen->Forms(f));
    TIBTransaction* transaction = form && form->DataModule() == this ? form->IBTransaction() : nullptr;
    if (transaction && !transaction->Active() && transaction->DefaultDatabase() == ibDBProd_)
      transaction->StartTransaction();
    if (auto* base = qobject_cast<TFormBase*>(form); base && form->DataModule() == this) base->ReabrirCerrados();
  }
  // A dataset whose edit the server refuses keeps it as typed on its form and the others go on;
  // when the server goes away again, the datasets not restored yet wait for the next call.
  std::vector<std::exception_ptr> fallos;
  while (!estados_.empty()) {
    try {
      Restaurar(estados_.front());
    } catch (...) {
      if (ov::ConexionPerdida(MensajeErrorBD(std::current_exception(), nullptr).Categoria)) throw;
      fallos.push_back(std::current_exception());
    }
    estados_.erase(estados_.begin());
  }
  // The new records an idle or age commit set aside come back at the records found again.
  for (int f = 0; screen && f < screen->FormCount(); ++f)
    if (auto* base = qobject_cast<TFormBase*>(screen->Forms(f)); base && base->DataModule() == this)
      base->RehacerNuevos();
  return fallos;
}

void TDM::Restaurar(const EstadoDataSet& estado) {
  TIBCustomDataSet* dataSet = estado.dataSet;
  if (!dataSet) return;
  if (!dataSet->Active() && estado.form)
    estado.form->AbrirTrasCommit(dataSet);
  else if (!dataSet->Active())
    dataSet->Open();
  // Only its key finds the record again: the one at its old place may be another.
  const QVariant valores = estado.valoresClave.size() == 1 ? estado.valoresClave[0] : QVariant(estado.valoresClave);
  const bool situado = !estado.claves.isEmpty() && dataSet->Locate(estado.claves, valores, {});
  // Without it the form shows the same place, but no edit is posted there.
  if (!situado && estado.recNo > 0) dataSet->SetRecNo(estado.recNo);
  if (estado.estado == dsBrowse || estado.tecleados.isEmpty()) return;
  if (estado.estado == dsInsert) {
    dataSet->Append();
  } else if (estado.claves.isEmpty()) {
    throw Exception(TextoNoGuardado(QStringLiteral("Sus cambios no se han guardado: al perderse la conexión no se "
                                                   "puede volver a encontrar el registro con seguridad, porque no "
                                                   "tiene clave primaria. Escríbalos de nuevo."),
                                    dataSet, estado.tecleados, this));
  } else if (!situado) {
    throw Exception(TextoNoGuardado(QStringLiteral("El registro ya no existe: otro usuario lo ha eliminado."), dataSet,
                                    estado.tecleados, this));
  } else {
    // The edit is checked against what the user read, not against what the row holds now.
    dataSet->Edit();
    dataSet->SetReadValues(estado.leidos);
  }
  for (const auto& [campo, valor] : estado.tecleados) dataSet->FieldByName(campo)->SetAsVariant(valor);
  dataSet->Post();
}

void TDM::MostrarAviso(QObject*, const QString&, const QString&, const QHostAddress&) {}

void TDM::ListenerCommand() {
  if (!listener_) return;
  const TVetraCommand& command = listener_->Command();
  if (command.Text().isEmpty()) return;
  if (command.Name() == QLatin1String("RA") && command.Params().size() >= 2) return;
  MostrarAviso(this, nombreCorto_, command.Text(), command.Sender());
}

void TDM::ListenerDestroyed() { listener_ = nullptr; }

void TDM::DataModuleDestroy() {
  TVetraUDPListener::Stop(listener_);
  if (!kelDB_) return;
  // A connection that was never registered (its start refused) has no row to delete.
  GuardedCall([this] {
    if (kelDB_->IsConnected() && idConexion_ >= 0) EjecutarYConfirmar(kelDB_->DefaultRWQuery(), kBorrarConexion);
  });
  GuardedCall([this] { kelDB_.reset(); });
  menus_.reset();
}

}  // namespace ov
