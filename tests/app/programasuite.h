// A suite of the program's own forms on the demo database: the real main form (its menus) and a
// main data module of class DM, made once for the suite.
#pragma once

#include "apptest.h"
#include "guitestsupport.h"

#include "app/unitformprincipal.h"
#include "app/unitprograma.h"
#include "platform/gui/guiapplication.h"

namespace ov::test {

template <class DM>
class DemoProgramaSuite : public DemoAppSuite {
 protected:
  static void SetUpTestSuite() {
    DemoAppSuite::SetUpTestSuite();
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
