// Test helpers of the dictionary tests: a dataset class that runs the dictionary routines where
// the dictionary-driven datasets run them and publishes the properties they read by name, the
// suite database with the dictionary fixture, and a recorder of the messages shown.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>

#include "../firebird/fbtestfixture.h"
#include "datasets/keldiccionario.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibquery.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "testscopes.h"

namespace ov::test {

// A text as gtest prints it readably.
inline std::string S(const QString& text) { return text.toStdString(); }

// A buffered dataset with the dictionary: fields of the dictionary's classes, the numbering
// before every insert and the initial values of a new record.
class TDicTestDataSet : public TIBDataSet, public TDicDataSetState {
  Q_OBJECT
  OV_STORED_PROPERTY(QString, CampoInc, {})
  OV_STORED_PROPERTY(QString, CampoIncValor, {})
  OV_STORED_PROPERTY(bool, ClaveAuto, false)
  OV_STORED_PROPERTY(bool, InsercionManual, false)
  OV_STORED_PROPERTY(bool, PostSoloAlCambiar, false)
  OV_STORED_PROPERTY(bool, DelayPost, false)
  OV_STORED_PROPERTY(QString, Titulo, {})
  OV_STORED_PROPERTY(bool, GranTabla, false)
  OV_STORED_PROPERTY(bool, PProtegerNoNulo, false)
  OV_STORED_PROPERTY(bool, ComprobarEtiqueta, false)
  OV_STORED_PROPERTY(QString, TableName, {})
  OV_STORED_PROPERTY(QString, CondicionCampo, {})
  Q_PROPERTY(bool IncGenerador READ IncGenerador WRITE SetIncGenerador)

 public:
  explicit TDicTestDataSet(ComponentCore* owner = nullptr) : TIBDataSet(owner) {
    RegisterEvent<TDicTestDataSet>(QStringLiteral("OnGetGenerador"), &TDicTestDataSet::OnGetGenerador);
  }
  ~TDicTestDataSet() override { Close(); }

  // Reads the dictionary and opens with it applied, as the dictionary-driven datasets do.
  void OpenWithDictionary() {
    LeeDiccionario(this);
    Open();
    AplicarDiccionario(this);
    OrdenarCampos(this);
  }

  TGetGeneradorEvent OnGetGenerador;

 protected:
  TFieldClass GetFieldClass(TFieldType type) const override { return ov::GetFieldClass(type); }
  void DoBeforeInsert() override {
    TIBDataSet::DoBeforeInsert();
    PrepararCampoIncValor(this);
  }
  void DoOnNewRecord() override {
    TIBDataSet::DoOnNewRecord();
    InicValoresDefecto(this);
  }
};

// A main form that publishes the application's external dictionary.
class TFakeMainForm : public QObject {
  Q_OBJECT
  Q_PROPERTY(ov::TIBQuery* DataSetDicExterno READ DataSetDicExterno)

 public:
  explicit TFakeMainForm(TIBQuery* query) : query_(query) {}
  TIBQuery* DataSetDicExterno() const { return query_; }

 private:
  TIBQuery* query_;
};

// The suite database: the installation's schema and the dictionary fixture.
class DictionarySuite : public DatabaseFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("datasets"), FixtureSQL(), {.contents = DatabaseContents::Schema});
  }
  // The text of dictionary.sql beside this file.
  static QString FixtureSQL();
  void SetUp() override { Attach(); }

  // A dataset of the test class on the suite's database with that statement.
  std::unique_ptr<TDicTestDataSet> NewDataSet(const QString& sql, ComponentCore* owner = nullptr,
                                              const QString& name = QString()) {
    auto ds = std::make_unique<TDicTestDataSet>(owner);
    if (!name.isEmpty()) ds->SetName(name);
    ds->SetDatabase(&db);
    ds->SetTransaction(&tr);
    ds->SetSelectSQL({sql});
    return ds;
  }
};

// Records the information messages shown while it lives; each answers OK.
class MessageRecorder {
 public:
  MessageRecorder() {
    AppHooks().MessageDlg = [this](const QString& msg, TMsgDlgType, TMsgDlgButtons buttons, int, TMsgDlgButtons) {
      messages.append(msg);
      oneOkButton = oneOkButton && buttons == mbOK;
      return mrOk;
    };
  }
  QStringList messages;
  bool oneOkButton = true;

 private:
  ov::test::AppHooksScope scope_;
};

}  // namespace ov::test
