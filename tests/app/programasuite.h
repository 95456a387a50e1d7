// A suite of the program's own forms on the demo database: the real main form (its menus) and a
// main data module of class DM, made once for the suite.
#pragma once

#include "apptest.h"
#include "guitestsupport.h"

#include "app/unitformprincipal.h"
#include "app/unitprograma.h"
#include "platform/gui/guiapplication.h"

namespace ov::test {

// The main data module on the suite database as ANA, an ordinary user (role OVANTA_USUARIO).
class TDMAna : public TDMPrincipalOV {
 public:
  using TDMPrincipalOV::TDMPrincipalOV;

 protected:
  void ReadConfig() override {
    Conexion = DemoAppSuite::database_->Path();
    Usuario = QStringLiteral("ANA");
    Grupo = QStringLiteral("OVANTA_USUARIO");
  }
};

template <class DM>
class DemoProgramaSuite : public DemoAppSuite {
 protected:
  static void SetUpTestSuite() { Preparar({}); }
  // The suite with the statements run on its database before the program reads it.
  static void Preparar(const QStringList& sql) {
    DemoAppSuite::SetUpTestSuite();
    if (!sql.isEmpty()) Exec(sql);
    RegistrarClasesOvanta();
    principal_ = Application()->CreateForm<TFormPrincipal>();
    dm_ = Application()->CreateForm<DM>();
    testing::ProcessPosted();
  }
  static void TearDownTestSuite() {
    delete dm_;
    delete principal_;
    testing::ProcessPosted();
    DemoAppSuite::TearDownTestSuite();
  }

  static inline TFormPrincipal* principal_ = nullptr;
  static inline DM* dm_ = nullptr;
};

}  // namespace ov::test
