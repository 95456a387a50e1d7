// The main window and main data module of a bench program on its database: an empty main form,
// and a data module of class Base configured for the database instead of a configuration file.
#pragma once

#include "framework/unitdmprincipal.h"
#include "framework/unitformbase.h"
#include "platform/datamodule.h"
#include "platform/gui/guiapplication.h"
#include "testdatabase.h"

#include <functional>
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
  // Sets the configuration while the module is made.
  static inline std::function<void(TDMPrincipal&)> configurar;

 protected:
  void ReadConfig() override { configurar(*this); }
};

// The main form and the main data module (of class Base) on the database, freed in reverse order.
template <class Base>
class Principal {
 public:
  explicit Principal(const test::TestDatabase& database)
      : Principal([&database](TDMPrincipal& dm) {
          dm.Conexion = database.ConnectionString();
          dm.Usuario = database.User();
          dm.Clave = database.Password();
        }) {}
  // The configuration given by the caller.
  explicit Principal(std::function<void(TDMPrincipal&)> configurar) {
    TDMPrincipalBench<Base>::configurar = std::move(configurar);
    form_ = Application()->CreateForm<TFormPrincipalBench>();
    dm_.reset(PhasedFactory::Run(std::make_unique<TDMPrincipalBench<Base>>(nullptr)));
    TDMPrincipalBench<Base>::configurar = nullptr;
  }
  ~Principal() {
    dm_.reset();
    delete form_;
  }
  Principal(const Principal&) = delete;
  Principal& operator=(const Principal&) = delete;
  TFormPrincipalBench* Form() const { return form_; }
  TDMPrincipal* DM() const { return dm_.get(); }

 private:
  TFormPrincipalBench* form_ = nullptr;
  std::unique_ptr<TDMPrincipal> dm_;
};

}  // namespace ov::bench
