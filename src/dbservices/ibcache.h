// In-memory description of one dataset: its dictionary settings, the fields and tables of its
// SELECT, and the foreign-key segments of its table. Nothing here reads the database.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// A published property with its getter, setter and stored value (inside a QObject class).
#define OV_STORED_PROPERTY(Type, Name, Initial)   \
  Q_PROPERTY(Type Name READ Name WRITE Set##Name) \
 public:                                          \
  Type Name() const { return Name##_; }           \
  void Set##Name(Type value) { Name##_ = value; } \
                                                  \
 private:                                         \
  Type Name##_ = Initial;

namespace ov {

// One selected field of a SELECT, or one parameter of a selectable procedure in its FROM clause.
class TVetraFieldDesc {
 public:
  void Assign(const TVetraFieldDesc& other) { *this = other; }

  // The dataset field the entry stands for.
  QString FieldName;
  // Table, view or procedure of the FROM item.
  QString TableName;
  // Correlation name of that FROM item.
  QString TableAlias;
  // Source column, or parameter name.
  QString SourceField;
  // The AS name of the select item.
  QString ResultName;
};

// One FROM item of a SELECT.
class TVetraTableDesc {
 public:
  void Assign(const TVetraTableDesc& other) { *this = other; }

  QString AltTableName;
  QString TableName;
  QString CorrelationName;
};

// One segment of a foreign key of a dataset's table.
struct TRel {
  QString IndexName;
  QString FieldName;
  int FieldPosition = 0;
  QString RefTableName;
  QString RefFieldName;
  bool LastSegment = false;
};

// The dictionary of one column of a dataset.
class TCampo : public QObject {
  Q_OBJECT
  OV_STORED_PROPERTY(QString, Campo, {})
  OV_STORED_PROPERTY(QString, Etiqueta, {})
  OV_STORED_PROPERTY(QString, Descripcion, {})
  OV_STORED_PROPERTY(int, Anchura, 0)
  OV_STORED_PROPERTY(int, Posicion, 0)
  OV_STORED_PROPERTY(bool, SoloLectura, false)
  OV_STORED_PROPERTY(bool, Visible, true)
  OV_STORED_PROPERTY(int, Salto, 0)
  OV_STORED_PROPERTY(QString, OjearTabla, {})
  OV_STORED_PROPERTY(QString, OjearDescCampo, {})
  OV_STORED_PROPERTY(int, OjearDescAnchura, 0)
  OV_STORED_PROPERTY(QString, OjearSQL, {})
  OV_STORED_PROPERTY(QString, OjearDatos, {})
  OV_STORED_PROPERTY(QString, OjearExcluir, {})
  OV_STORED_PROPERTY(QString, OjearCampo, {})
  OV_STORED_PROPERTY(bool, Codigo, false)
  OV_STORED_PROPERTY(bool, CorregirCIF, false)
  OV_STORED_PROPERTY(bool, EsCif, false)
  OV_STORED_PROPERTY(bool, Sino, false)
  OV_STORED_PROPERTY(QString, ValDefecto, {})
  OV_STORED_PROPERTY(bool, Numerador, false)
  OV_STORED_PROPERTY(bool, Generador, false)
  OV_STORED_PROPERTY(bool, Refrescar, false)
  OV_STORED_PROPERTY(bool, TabGranTabla, false)
  OV_STORED_PROPERTY(QString, TabTitulo, {})
  OV_STORED_PROPERTY(bool, TabProtegerNoNulo, false)
  OV_STORED_PROPERTY(bool, UsLectura, false)
  OV_STORED_PROPERTY(bool, UsEscritura, false)
  OV_STORED_PROPERTY(QString, FiltroPorDefecto, {})
  OV_STORED_PROPERTY(int, MinScale, 0)
  OV_STORED_PROPERTY(QString, CampoEtiqueta, {})
  OV_STORED_PROPERTY(QString, AgrupConsolidacion, {})
  OV_STORED_PROPERTY(qint16, RDBFieldLength, 0)
  OV_STORED_PROPERTY(qint16, RDBFieldPrecision, 0)
  OV_STORED_PROPERTY(qint16, RDBFieldScale, 0)
  OV_STORED_PROPERTY(qint16, RDBFieldType, 0)
  OV_STORED_PROPERTY(qint16, RDBFieldSubType, 0)
  // The column's character set (RDB$CHARACTER_SETS id; 0 for NONE or no text).
  OV_STORED_PROPERTY(qint16, RDBCharacterSetId, 0)
  OV_STORED_PROPERTY(QString, NombreGrupo, {})
  OV_STORED_PROPERTY(int, PosX, -1)
  OV_STORED_PROPERTY(int, PosY, -1)
  OV_STORED_PROPERTY(bool, ProtegerLectura, false)
  OV_STORED_PROPERTY(bool, ProtegerEscritura, false)
  OV_STORED_PROPERTY(QString, CondProteger, {})

 public:
  TCampo() = default;
  // Every property back to its initial value.
  void Clear();
};

// The dictionary of one dataset. The four lists own their entries: Clear and the destructor
// destroy them, so a pointer to an entry is valid only until the next Clear.
class TDicInterno : public QObject {
  Q_OBJECT
  OV_STORED_PROPERTY(QString, Titulo, {})
  OV_STORED_PROPERTY(bool, GranTabla, false)
  OV_STORED_PROPERTY(bool, ProtegerNoNulo, false)
  OV_STORED_PROPERTY(QString, TreeView, {})
  OV_STORED_PROPERTY(QString, CampoFiltrar, {})
  OV_STORED_PROPERTY(QString, SepararProc, {})
  OV_STORED_PROPERTY(QString, NombreGrupo, {})
  OV_STORED_PROPERTY(QString, Posicion, {})

 public:
  using TCampoList = std::vector<std::unique_ptr<TCampo>>;
  using TFieldDescList = std::vector<std::unique_ptr<TVetraFieldDesc>>;
  using TTableDescList = std::vector<std::unique_ptr<TVetraTableDesc>>;

  TDicInterno() = default;
  // Texts and flags back to their initial values; the four lists emptied.
  void Clear();

  TCampoList& Campos() { return campos_; }
  TFieldDescList& SelectedFields() { return selectedFields_; }
  TTableDescList& SelectedTables() { return selectedTables_; }
  TFieldDescList& ProcParams() { return procParams_; }

  int CampoCount() const { return int(campos_.size()); }
  int SelectedFieldCount() const { return int(selectedFields_.size()); }
  int SelectedTableCount() const { return int(selectedTables_.size()); }
  int ProcParamCount() const { return int(procParams_.size()); }

  // The entry at a 0-based index; an index out of range raises.
  TCampo* GetCampo(int Index) const;
  TVetraFieldDesc* GetSelectedField(int Index) const;
  TVetraTableDesc* GetSelectedTable(int Index) const;
  TVetraFieldDesc* GetProcParam(int Index) const;

  // Appends an entry and returns it.
  TCampo* AddCampo();

  // The first entry whose Campo equals Name exactly; null when none.
  TCampo* FindCampo(const QString& Name) const;

  // What a user of the entries derives from them once (a plan for applying them to fields),
  // dropped with the entries and whenever its owner says it is stale.
  struct TDerived {
    virtual ~TDerived() = default;
  };
  TDerived* Derived() const { return derived_.get(); }
  void SetDerived(std::unique_ptr<TDerived> derived) { derived_ = std::move(derived); }

 private:
  std::unique_ptr<TDerived> derived_;
  TCampoList campos_;
  TFieldDescList selectedFields_;
  TTableDescList selectedTables_;
  TFieldDescList procParams_;
};

}  // namespace ov
