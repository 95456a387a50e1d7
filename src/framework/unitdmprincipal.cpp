#include "framework/unitdmprincipal.h"

#include "framework/kelactions.h"
#include "framework/unitdm.h"
#include "framework/unitformbase.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/exceptions.h"
#include "platform/gui/actions.h"

#include <QHostInfo>

namespace ov {

namespace {

TFormBase* MainFormBase() {
  return Application() ? qobject_cast<TFormBase*>(Application()->MainForm()) : nullptr;
}

}  // namespace

TDMPrincipal::TDMPrincipal(ComponentCore* owner) : TDataModule(owner) {
  ClaseConexion = [](TDMPrincipal* owner) { return CreateDesigned<TDM>(owner); };
}

TDMPrincipal::~TDMPrincipal() {
  for (int i = 0; i < conexiones_.Count(); ++i) delete conexiones_.Objects(i);
  conexiones_.Clear();
  BeforeDestruction();
}

void TDMPrincipal::CreateComponents() {
  TDataModule::CreateComponents();
  kelActions_ = new TActionList(this);
  kelActions_->SetName("KelActions");
  CrearKelActions(this);
}

TAction* TDMPrincipal::Accion(const QString& Nombre) const {
  return qobject_cast<TAction*>(ObjectOf(FindComponent(Nombre)));
}

void TDMPrincipal::NotificarForms(bool Flag, int Dato) {
  TScreen* screen = Screen();
  for (int i = 0; screen && i < screen->FormCount(); ++i)
    if (auto* form = qobject_cast<TFormBase*>(screen->Forms(i))) form->Notificacion(Flag, Dato);
}

bool TDMPrincipal::EjecutarAccion(TAction* Accion) {
  Handled = false;
  Accion->Execute();
  return Handled;
}

void TDMPrincipal::AfterConstruction() {
  ReadConfig();
  HostName = qEnvironmentVariable("HostName", QHostInfo::localHostName());
  UsuarioSO = qEnvironmentVariable("USER");
  AbrirConexiones();
  if (conexiones_.Count() > 0) SetConexionActual(0);
  if (TFormBase* main = MainFormBase()) main->SetDMPrincipal(this);
  TDataModule::AfterConstruction();
}

void TDMPrincipal::AbrirConexiones() {
  for (const QString& word : Conexion.split(';', Qt::SkipEmptyParts)) {
    indiceActual_ = -1;
    const int existing = conexiones_.IndexOfName(word);
    if (existing >= 0 && conexiones_.Names(existing) == word) {
      indiceActual_ = existing;
      continue;
    }
    indiceActual_ = conexiones_.Add(word + '=');
    TDM* dm = ClaseConexion(this);
    conexiones_.SetObjects(indiceActual_, dm);
    conexiones_.SetValueFromIndex(indiceActual_, dm->NombreCorto());
  }
}

QString TDMPrincipal::GetConnectionStr() const {
  if (indiceActual_ < 0 || indiceActual_ >= conexiones_.Count())
    throw Exception(QStringLiteral("TDMPrincipal.GetConnectionStr error interno: Index fuera del rango (%1).")
                        .arg(indiceActual_));
  return conexiones_.Names(indiceActual_);
}

TDM* TDMPrincipal::ConexionEn(int index) const {
  return index >= 0 && index < conexiones_.Count() ? qobject_cast<TDM*>(conexiones_.Objects(index)) : nullptr;
}

TDM* TDMPrincipal::GetConexionActual() const { return ConexionEn(indiceActual_); }

void TDMPrincipal::SetConexionActual(int Indice) {
  TDM* nueva = ConexionEn(Indice);
  if (!nueva) return;
  if (TDM* anterior = ConexionEn(indiceActual_); anterior && indiceActual_ != Indice)
    anterior->SetConectado(false);
  indiceActual_ = Indice;
  nueva->SetConectado(true);
  if (TFormBase* main = MainFormBase()) main->SetDataModule(nueva);
}

}  // namespace ov
