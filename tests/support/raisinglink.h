#pragma once
// A data link that raises on every change of its dataset, as a detail that fails to reopen does.

#include "platform/datasource.h"
#include "platform/exceptions.h"

namespace ov::test {

class RaisingLink : public TDataLink {
 public:
  explicit RaisingLink(TDataSource* source = nullptr) {
    if (source) SetDataSource(source);
  }
  int raised = 0;

 protected:
  void DataSetChanged() override {
    ++raised;
    throw EDatabaseError(QStringLiteral("detail failed"));
  }
};

}  // namespace ov::test
