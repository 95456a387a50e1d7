// The report's design and the prepared report, and their text form.
//
// A design is an <ovreport> document in millimetres: the page, then bands of a kind, each with
// its objects (text, line, box, picture). Texts hold literal text and expressions in brackets.
// The saved text is ASCII: every other character is written as a character reference, so a
// design survives any 8-bit text column. Reading accepts only our own format: a text that is
// not an <ovreport> document is refused with ForeignDesignMessage(), and an unknown element or
// attribute is an error naming it.
//
// A prepared report is a separate <ovprepared> document of pages of positioned objects whose
// texts are already evaluated and broken into lines.
#pragma once

#include "platform/report/reporterror.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

namespace ov {

// "El diseño del informe no está en el formato de este programa."
QString ForeignDesignMessage();

enum TReportBandKind {
  bkReportTitle,
  bkPageHeader,
  bkColumnHeader,
  bkGroupHeader,
  bkMasterData,
  bkDetailHeader,
  bkDetailData,
  bkDetailFooter,
  bkGroupFooter,
  bkMasterFooter,
  bkReportSummary,
  bkPageFooter
};
// The kind's name in the format ("masterData").
QString BandKindName(TReportBandKind kind);

enum TReportObjectKind { okText, okLine, okBox, okPicture };
// The sides of a frame, an or-combination ("left top right bottom" in the format).
enum TFrameSide : unsigned { fsLeft = 0x1, fsTop = 0x2, fsRight = 0x4, fsBottom = 0x8, fsAll = 0xf };
enum TReportAlign { raLeft, raCenter, raRight };

struct TReportFont {
  QString family = QStringLiteral("DejaVu Sans");
  double size = 10;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const TReportFont&) const = default;
};

// One object of a band (design) or of a page (prepared), in millimetres: x, y, w, h for texts,
// boxes and pictures; a line runs from (x, y) to (x2, y2).
struct TReportObject {
  TReportObjectKind kind = okText;
  double x = 0, y = 0, w = 0, h = 0;
  double x2 = 0, y2 = 0;
  double lineWidth = 0;         // a line's width; the frame of a text or box (0: none)
  unsigned frameSides = fsAll;  // the sides that frame has
  QString fill;                 // the background of a text or box ("#rrggbb"; empty: none)
  TReportFont font;
  TReportAlign align = raLeft;
  bool wrap = false;
  bool stretch = false;  // the text's height grows with its lines, and its band with it
  bool shrink = false;   // the font gets smaller until every line fits the width
  QString format;        // number or date format of the text's expressions
  QString text;          // design: literal text and [expressions]; prepared: the result
  QByteArray picture;    // the image file's bytes
  // Prepared texts: the lines as laid out and the distance between them.
  QStringList lines;
  double lineHeight = 0;
  bool operator==(const TReportObject&) const = default;
};

struct TReportBand {
  TReportBandKind kind = bkMasterData;
  double height = 0;
  QString dataset;  // data bands: the report dataset they walk
  QString group;    // group headers: the expression whose change starts a group
  bool newPageAfter = false;
  std::vector<TReportObject> objects;
  bool operator==(const TReportBand&) const = default;
};

struct TReportPage {
  QString size = QStringLiteral("A4");  // A3, A4, A5, Letter, Legal
  bool landscape = false;
  double left = 10, top = 10, right = 10, bottom = 10;
  // Width and height in millimetres, after the orientation.
  QSizeF SizeMM() const;
  bool operator==(const TReportPage&) const = default;
};

struct TReportDesign {
  QString title;
  int copies = 0;
  bool collate = true;
  TReportPage page;
  std::vector<TReportBand> bands;
  bool operator==(const TReportDesign&) const = default;
};

// Raise EReportError: ForeignDesignMessage() for a text that is not an <ovreport> document (of
// version 1); otherwise a message naming the unknown element or attribute, or the bad value.
TReportDesign ReadReportDesign(const QByteArray& text);
QByteArray WriteReportDesign(const TReportDesign& design);

struct TPreparedBand {
  TReportBandKind kind = bkMasterData;
  double top = 0;                      // on the page, millimetres
  double height = 0;                   // after stretching
  std::vector<TReportObject> objects;  // page coordinates
  bool operator==(const TPreparedBand&) const = default;
};

struct TPreparedPage {
  QSizeF size;  // millimetres
  std::vector<TPreparedBand> bands;
  bool operator==(const TPreparedPage&) const = default;
};

struct TPreparedReport {
  QString title;
  std::vector<TPreparedPage> pages;
  bool operator==(const TPreparedReport&) const = default;
};

// "El archivo no contiene un informe preparado por este programa." for a foreign text.
TPreparedReport ReadPreparedReport(const QByteArray& text);
QByteArray WritePreparedReport(const TPreparedReport& report);

}  // namespace ov
