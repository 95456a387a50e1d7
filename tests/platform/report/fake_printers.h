// A printer catalogue whose printers record the pages they print.
#pragma once

#include "platform/report/reportprint.h"
#include "report_support.h"

#include <gtest/gtest.h>

#include <map>

namespace ov::testing {

class FakePrinters : public PrinterCatalog {
 public:
  struct Printer {
    QStringList pages;  // the texts of each page printed, in order
    int documents = 0;
    int failAtPage = 0;  // the printer raises on that page (1-based) of a document
  };

  explicit FakePrinters(const QStringList& names, const QString& current) : current_(current) {
    for (const QString& n : names) printers[n];
  }

  QStringList PrinterNames() const override {
    QStringList names;
    for (const auto& [name, printer] : printers) names << name;
    return names;
  }
  QString CurrentPrinter() const override { return current_; }
  void SetCurrentPrinter(const QString& name) override { current_ = name; }
  std::unique_ptr<TPrintJob> StartJob(const QString& printer, const QString&) override {
    return std::make_unique<Job>(printers.at(printer));
  }

  std::map<QString, Printer> printers;

 private:
  class Job : public TPrintJob {
   public:
    explicit Job(Printer& printer) : printer_(printer) {}
    void PrintPage(const TPreparedPage& page) override {
      if (++count_ == printer_.failAtPage) throw EReportError(QStringLiteral("atasco de papel"));
      printer_.pages << PageTexts(page);
    }
    void Finish() override { ++printer_.documents; }

   private:
    Printer& printer_;
    int count_ = 0;
  };

  QString current_;
};

// Installs a fake catalogue and a print dialog that fails the test unless a test scripts it;
// puts the previous ones back at the end.
class FakePrintersScope {
 public:
  explicit FakePrintersScope(const QStringList& names, const QString& current)
      : fake_(new FakePrinters(names, current)),
        savedCatalog_(InstallPrinterCatalog(std::unique_ptr<PrinterCatalog>(fake_))),
        savedDialog_(PrintDialog()) {
    PrintDialog() = [](TPrintSettings&, int) -> bool {
      ADD_FAILURE() << "print dialog not expected";
      return false;
    };
  }
  ~FakePrintersScope() {
    InstallPrinterCatalog(std::move(savedCatalog_));
    PrintDialog() = savedDialog_;
  }
  FakePrinters& operator*() { return *fake_; }
  FakePrinters* operator->() { return fake_; }

 private:
  FakePrinters* fake_;
  std::unique_ptr<PrinterCatalog> savedCatalog_;
  TPrintDialog savedDialog_;
};

}  // namespace ov::testing
