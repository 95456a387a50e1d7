// The main window and main data module of a bench program on its database: an empty main form,
// and a data module of class Base configured for the database instead of a configuration file.
#pragma once

#include "framework/unitdmprincipal.h"
#include "framework/unitformbase.h"
#include "platform/datamodule.h"
#include "platform/gui/guiapplication.h"
#include "testdatabase.h"

#include <memory>

namespace ov::bench {

class TFormPrincipalBench : public TFormBase {
 public:
  using TFormBase::TFormBase;
};

template <class Base>
class TDMPrincipalBench : public Base {
 public:
  using Base::Base;
  static inline const test::TestDatabase* database = nullptr;

 protected:
  void ReadConfig() override {
    this->Conexion = database->ConnectionString();
    this->Usuario = database->User();
    this->Clave = database->Password();
  }
};

// The main form and the main data module (of class Base) on the database, freed in reverse order.
template <class Base>
class Principal {
 public:
  explicit Principal(const test::TestDatabase& database) {
    TDMPrincipalBench<Base>::database = &database;
    form_ = Application()->CreateForm<TFormPrincipalBench>();
    dm_.reset(PhasedFactory::Run(std::make_unique<TDMPrincipalBench<Base>>(nullptr)));
  }
  ~Principal() {
    dm_.reset();
    delete form_;
  }
  Principal(const Principal&) = delete;
  Principal& operator=(const Principal&) = delete;
  TFormPrincipalBench* Form() const { return form_; }

 private:
  TFormPrincipalBench* form_ = nullptr;
  std::unique_ptr<TDMPrincipal> dm_;
};

}  // namespace ov::bench
