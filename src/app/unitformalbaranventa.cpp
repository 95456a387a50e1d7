/*
 * Builds the delivery-note form on TFormFicha: the header Cab with number and date, and the lines
 * Lin, numbered by NRO_LINEA and linked to their header by NRO_ALBARAN.
 */
#include "app/unitformalbaranventa.h"

#include "datasets/kelibdataset.h"
#include "firebird/ibdatabase.h"
#include "platform/fields.h"

namespace ov {

TFormAlbaranVenta::TFormAlbaranVenta(ComponentCore* owner)
    : TFormFicha(owner, QStringLiteral("Albaranes de venta"), QStringLiteral("CAB_ALBARAN_VENTA"),
                 {"NRO_ALBARAN", "FECHA_DEVENGO"}) {}

void TFormAlbaranVenta::CreateComponents() {
  // The base call runs first because the steps below configure Cab and Lin.
  TFormFicha::CreateComponents();
  Cab->SetTitulo(QStringLiteral("Albarán venta"));
  Cab->SetGranTabla(true);
  Lin->SetCampoInc(QStringLiteral("NRO_LINEA"));
  Lin->SetClaveAuto(true);
  Lin->OnInicRegistro = [this](QObject* sender) { LinInicRegistro(sender); };
}

void TFormAlbaranVenta::FormCreate(QObject* Sender) {
  TFormFicha::FormCreate(Sender);
  // Lin's statements use LIN_ALBARAN_VENTA, limited to the lines whose NRO_ALBARAN matches the
  // parameter.
  SentenciasDeTabla(Lin, IBT()->DefaultDatabase(), QStringLiteral("LIN_ALBARAN_VENTA"),
                    QStringLiteral("NRO_ALBARAN = :NRO_ALBARAN"));
}

// The copied header number keeps a new line within the filter set in FormCreate.
void TFormAlbaranVenta::LinInicRegistro(QObject*) {
  Lin->FieldByName(QStringLiteral("NRO_ALBARAN"))
      ->SetValue(Cab->FieldByName(QStringLiteral("NRO_ALBARAN"))->AsVariant());
}

}  // namespace ov
