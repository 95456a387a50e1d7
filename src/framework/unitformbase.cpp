#include "framework/unitformbase.h"

#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "framework/unitdm.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"

#include <cmath>

namespace ov {

TFormBase::TFormBase(ComponentCore* owner) : TKelFormBase(owner) {
  if (auto* main = Application() ? qobject_cast<TFormBase*>(Application()->MainForm()) : nullptr)
    dmPrincipal_ = main->DMPrincipal();
}

void TFormBase::CreateComponents() {
  TKelFormBase::CreateComponents();
  SetKeyPreview(true);
  OnCreate = [this](QObject* sender) { FormCreate(sender); };
  ibt_ = new TIBTransaction(this);
  ibt_->SetName("IBT");
  ibt_->Params().Assign(QStringList{"write", "read_committed", "rec_version", "nowait"});
  SetIBTransaction(ibt_);
}

TDM* TFormBase::GetDM() const { return qobject_cast<TDM*>(DataModule()); }

void TFormBase::FormCreate(QObject*) {
  if (GetDM()) {
    SetDataModule(DataModule());
  } else if (Application() && Application()->MainForm() && Application()->MainForm() != this) {
    throw Exception("TFormBase.FormCreate error interno: No se ha asignado el DataModule.");
  }
  if (TScreen* screen = Screen()) {
    const QRect desktop = screen->DesktopRect();
    SetTop(int(std::nearbyint((desktop.height() - Height()) / 2.0)));
    SetLeft(int(std::nearbyint((desktop.width() - Width()) / 2.0)));
  }
}

void TFormBase::SetDataModule(QObject* Value) {
  TKelFormBase::SetDataModule(Value);
  TDM* dm = GetDM();
  if (!dm) throw Exception("TFormBase.SetDataModule error interno: El DataModule no es de tipo TDM (o es nulo).");
  TIBDatabase* database = dm->IBDBProd();
  ibt_->SetDefaultDatabase(database);
  for (int i = 0; i < ComponentCount(); ++i) {
    QObject* object = ObjectOf(Components(i));
    if (auto* dataSet = qobject_cast<TIBCustomDataSet*>(object); dataSet && dataSet->Transaction() == ibt_)
      dataSet->SetDatabase(database);
    else if (auto* sql = qobject_cast<TIBSQL*>(object); sql && sql->Transaction() == ibt_)
      sql->SetDatabase(database);
  }
}

void TFormBase::Notificacion(bool, int) {}

void TFormBase::HandleMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_FORM_NOTIFICACION:
      Notificacion(Message.WParam.Int() != 0, int(Message.LParam.Int()));
      break;
    case WM_POST_DATASET:
      if (auto* dataSet = qobject_cast<TDataSet*>(Message.LParam.Object());
          dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
        dataSet->Post();
      break;
    default:
      TKelFormBase::HandleMessage(Message);
  }
}

}  // namespace ov
