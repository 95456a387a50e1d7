/*
 * Reads and writes report designs and prepared reports as XML. Writer builds the document as ASCII
 * bytes, element by element. WriteObject leaves out some attributes that match the defaults
 * ReadObject falls back on, so reading gives those defaults back. Reading goes through Reader,
 * which checks the root element and its version, walks children depth first and adds the line
 * number to each error. Attributes then requires every attribute of an element to be read by name,
 * and rejects any left unread or any value outside its allowed set.
 */
#include "platform/report/reportmodel.h"

#include <QColor>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <functional>

namespace ov {

QString ForeignDesignMessage() {
  return QStringLiteral("El diseño del informe no está en el formato de este programa.");
}

namespace {

// Each array's index is the value of its enum (band kind, object kind, alignment), and a
// kSideNames index is the bit number of a frame side. BandKindName, WriteObject and the readers
// index and cast through these arrays, so their order has to match the enums.
constexpr std::array<const char*, 12> kBandKindNames = {"reportTitle", "pageHeader",   "columnHeader",  "groupHeader",
                                                        "masterData",  "detailHeader", "detailData",    "detailFooter",
                                                        "groupFooter", "masterFooter", "reportSummary", "pageFooter"};
constexpr std::array<const char*, 4> kObjectNames = {"text", "line", "box", "picture"};
constexpr std::array<const char*, 3> kAlignNames = {"left", "center", "right"};
constexpr std::array<const char*, 4> kSideNames = {"left", "top", "right", "bottom"};  // TFrameSide

struct PageSize {
  const char* name;
  double width, height;
};
// Sizes are in millimetres, in portrait. Index 1, A4, is the size used when the attribute is
// absent.
constexpr std::array<PageSize, 5> kPageSizes = {
    {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}}};

// Gives the shortest text that reads back as the same double, with a dot as the decimal separator
// whatever the locale: 0.1 gives "0.1" and 210 gives "210".
QString Number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }
QString Bool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// ASCII XML: markup characters as entities, every other non-ASCII or control character as a
// character reference. Control characters that XML cannot carry become U+FFFD.
class Writer {
 public:
  Writer() { out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; }

  // <name attributes...> with children to follow, or closed at once with its text.
  void Open(const char* name) {
    // A pending start tag is ended with a newline first, because an element now follows inside it.
    // The indent is two spaces per open ancestor.
    FinishTag(true);
    Indent();
    out_ += '<';
    out_ += name;
    names_.push_back(name);
    tagOpen_ = true;
  }
  // Valid only while the start tag is still open, that is after Open and before any child or Text.
  void Attribute(const char* name, const QString& value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    Escape(value);
    out_ += '"';
  }
  void Attribute(const char* name, double value) { Attribute(name, Number(value)); }
  void Text(const QString& text) {
    // Ends the start tag without a newline, so the text stays on the tag's line and Close writes
    // the end tag straight after it.
    FinishTag(false);
    Escape(text);
    inline_ = true;
  }
  void Close() {
    const char* name = names_.back();
    names_.pop_back();
    // An element with no children and no text closes as an empty tag, such as <line .../>.
    if (tagOpen_) {
      out_ += "/>\n";
      tagOpen_ = false;
      return;
    }
    if (!inline_) Indent();
    out_ += "</";
    out_ += name;
    out_ += ">\n";
    inline_ = false;
  }
  QByteArray Result() const { return out_; }

 private:
  void FinishTag(bool childFollows) {
    if (!tagOpen_) return;
    out_ += childFollows ? ">\n" : ">";
    tagOpen_ = false;
  }
  void Indent() { out_ += QByteArray(int(names_.size()) * 2, ' '); }
  // The output holds only ASCII, which keeps the UTF-8 declaration true; é, for example, becomes
  // &#233;. Tab, newline and carriage return become &#9;, &#10; and &#13;, so they survive in
  // attribute values, where an XML reader would turn a literal line break into a space.
  void Escape(const QString& text) {
    for (char32_t c : text.toUcs4()) {
      switch (c) {
        case '&': out_ += "&amp;"; continue;
        case '<': out_ += "&lt;"; continue;
        case '>': out_ += "&gt;"; continue;
        case '"': out_ += "&quot;"; continue;
        default: break;
      }
      if (c >= 0x20 && c < 0x7f) {
        out_ += char(c);
        continue;
      }
      // Characters XML 1.0 forbids (other control characters, surrogate code points, U+FFFE and
      // U+FFFF) become U+FFFD, not a reference the reader would reject.
      const bool allowed = c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0xd800) ||
                           (c >= 0xe000 && c <= 0xfffd) || c >= 0x10000;
      out_ += "&#" + QByteArray::number(allowed ? uint(c) : 0xfffdu) + ';';
    }
  }

  QByteArray out_;
  std::vector<const char*> names_;
  bool tagOpen_ = false;
  bool inline_ = false;
};

void WriteObject(Writer& w, const TReportObject& o, bool prepared) {
  // defaults is a default-constructed object, so a font family or size is written only when it
  // differs from what ReadObject starts from.
  const TReportObject defaults;
  w.Open(kObjectNames[o.kind]);
  // A line is stored by its two end points and its width, and has no content.
  if (o.kind == okLine) {
    w.Attribute("x1", o.x);
    w.Attribute("y1", o.y);
    w.Attribute("x2", o.x2);
    w.Attribute("y2", o.y2);
    w.Attribute("width", o.lineWidth);
    w.Close();
    return;
  }
  w.Attribute("x", o.x);
  w.Attribute("y", o.y);
  w.Attribute("w", o.w);
  w.Attribute("h", o.h);
  if (o.kind == okText) {
    if (o.font.family != defaults.font.family) w.Attribute("font", o.font.family);
    if (o.font.size != defaults.font.size) w.Attribute("size", o.font.size);
    if (o.font.bold) w.Attribute("bold", Bool(true));
    if (o.font.italic) w.Attribute("italic", Bool(true));
    if (o.font.underline) w.Attribute("underline", Bool(true));
    if (o.align != raLeft) w.Attribute("align", QString::fromLatin1(kAlignNames[o.align]));
    if (o.wrap) w.Attribute("wrap", Bool(true));
    if (o.stretch) w.Attribute("stretch", Bool(true));
    if (o.shrink) w.Attribute("shrink", Bool(true));
    if (!o.format.isEmpty()) w.Attribute("format", o.format);
  }
  // frame holds the line width of a text's or a box's frame; a picture's lineWidth is not written.
  if (o.kind != okPicture && o.lineWidth != 0) w.Attribute("frame", o.lineWidth);
  if (o.kind == okText || o.kind == okBox) {
    // Sides are written as one word of kSideNames per set bit: the left and bottom bits give "left
    // bottom". No bits give an empty value, which reads back as no sides.
    if (o.frameSides != fsAll) {
      QStringList sides;
      for (size_t i = 0; i < kSideNames.size(); ++i) {
        if (o.frameSides & (1u << i)) sides << QLatin1String(kSideNames[i]);
      }
      w.Attribute("sides", sides.join(QLatin1Char(' ')));
    }
    if (!o.fill.isEmpty()) w.Attribute("fill", o.fill);
  }
  // Prepared texts also carry their computed line height and their lines, joined by newlines that
  // Escape keeps as &#10;.
  if (prepared && o.kind == okText) {
    w.Attribute("lh", o.lineHeight);
    w.Attribute("lines", o.lines.join(QLatin1Char('\n')));
  }
  // A text's own text becomes element content, and a picture becomes Base64 content.
  if (o.kind == okText && !o.text.isEmpty()) w.Text(o.text);
  if (o.kind == okPicture && !o.picture.isEmpty()) {
    w.Text(QString::fromLatin1(o.picture.toBase64()));
  }
  w.Close();
}

// Reads one element's attributes: each is taken once by name; Finish() fails on any left.
class Attributes {
 public:
  // The attributes are copied here, but messages take the element name from the reader when they
  // are raised. Value checks and Finish have to run before the reader moves on to any children.
  Attributes(const QXmlStreamReader& xml, std::function<void(const QString&)> fail)
      : xml_(xml), attributes_(xml.attributes()), fail_(std::move(fail)), used_(attributes_.size(), false) {}

  // Has does not mark an attribute as used; only Text, and the readers built on it, do.
  bool Has(const char* name) const { return attributes_.hasAttribute(QLatin1String(name)); }
  QString Text(const char* name, const QString& def = QString()) {
    for (int i = 0; i < attributes_.size(); ++i) {
      if (attributes_[i].name() == QLatin1String(name)) {
        used_[i] = true;
        return attributes_[i].value().toString();
      }
    }
    return def;
  }
  double Number(const char* name, double def) {
    // An absent attribute gives the default. A present one has to parse fully as a number, with a
    // dot as the decimal separator.
    if (!Has(name)) return def;
    const QString text = Text(name);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) BadValue(name, text);
    return value;
  }
  int Integer(const char* name, int def) {
    if (!Has(name)) return def;
    const QString text = Text(name);
    bool ok = false;
    const int value = text.toInt(&ok);
    // Negative values are rejected as well as non-numbers.
    if (!ok || value < 0) BadValue(name, text);
    return value;
  }
  bool Boolean(const char* name, bool def) {
    // Only the exact words false and true are accepted.
    return Has(name) ? Choice(name, std::array<const char*, 2>{"false", "true"}, 0) == 1 : def;
  }
  // Words of the names separated by blanks, as bits in the names' order.
  template <size_t N>
  unsigned Flags(const char* name, const std::array<const char*, N>& names, unsigned def) {
    if (!Has(name)) return def;
    const QString text = Text(name);
    unsigned flags = 0;
    // Words may be separated by any number of spaces. An empty value gives no bits, and an unknown
    // word fails.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const auto* at =
          std::find_if(names.begin(), names.end(), [&](const char* n) { return word == QLatin1String(n); });
      if (at == names.end()) BadValue(name, text);
      flags |= 1u << (at - names.begin());
    }
    return flags;
  }
  // A colour as "#rrggbb" (or a colour name); empty for none.
  QString Colour(const char* name) {
    const QString text = Text(name);
    // Empty means no colour; anything else has to be a name QColor accepts, such as #rrggbb.
    if (!text.isEmpty() && !QColor::isValidColorName(text)) BadValue(name, text);
    return text;
  }
  template <size_t N>
  int Choice(const char* name, const std::array<const char*, N>& names, int def) {
    if (!Has(name)) return def;
    const QString text = Text(name);
    for (size_t i = 0; i < N; ++i) {
      if (text == QLatin1String(names[i])) return int(i);
    }
    // A value outside names reaches BadValue, which never returns.
    BadValue(name, text);
  }
  // Any attribute that no reader asked for fails. A reader therefore has to take every attribute
  // it knows, even one whose value it ignores, such as the root's version.
  void Finish() const {
    for (int i = 0; i < attributes_.size(); ++i) {
      if (!used_[i]) {
        fail_(QStringLiteral("atributo desconocido \"%1\" del elemento <%2>").arg(attributes_[i].name(), xml_.name()));
      }
    }
  }

 private:
  [[noreturn]] void BadValue(const char* name, const QString& text) const {
    fail_(QStringLiteral("valor no válido \"%1\" del atributo \"%2\" del elemento <%3>")
              .arg(text, QLatin1String(name), xml_.name()));
    throw EReportError(text);  // not reached: fail_ raises
  }

  const QXmlStreamReader& xml_;
  QXmlStreamAttributes attributes_;
  std::function<void(const QString&)> fail_;
  std::vector<bool> used_;
};

// Reads a document of our format: the root element's name tells ours from a foreign text.
class Reader {
 public:
  // root names the expected root element, foreign is the message for any other document, and what
  // starts every message raised by Fail.
  Reader(const QByteArray& text, const char* root, QString foreign, QString what)
      : xml_(text), root_(root), foreign_(std::move(foreign)), what_(std::move(what)) {}

  // Positions on the root element; a foreign text raises the foreign message.
  Attributes Root() {
    // Skips the prolog to the first start element. A document with no element, another root name
    // or a version other than "1" gives the foreign message, with no line number.
    while (!xml_.atEnd() && xml_.readNext() != QXmlStreamReader::StartElement) {
    }
    if (xml_.tokenType() != QXmlStreamReader::StartElement || xml_.name() != QLatin1String(root_) ||
        xml_.attributes().value(QLatin1String("version")) != QLatin1String("1")) {
      throw EReportError(foreign_);
    }
    return Element();
  }
  Attributes Element() {
    // The failure callback captures this, so the Attributes must not outlive the Reader.
    return Attributes(xml_, [this](const QString& detail) { Fail(detail); });
  }
  // Runs child for each child element of the current one; text between them is an error.
  void Children(const std::function<void(const QString& name)>& child) {
    for (;;) {
      switch (xml_.readNext()) {
        // The child callback has to read its element through to its end element, by Children,
        // Content or a failure. If it does not, this loop takes that end element for the end of
        // the current one.
        case QXmlStreamReader::StartElement: child(xml_.name().toString()); break;
        case QXmlStreamReader::EndElement: return;
        case QXmlStreamReader::Characters:
          if (!xml_.isWhitespace()) Unexpected();
          break;
        // Invalid covers malformed XML and a document that ends before the element closes, so a
        // truncated document stops here with its error.
        case QXmlStreamReader::Invalid: Fail(xml_.errorString());
        default: break;
      }
    }
  }
  // The text content of the current element (no child elements).
  QString Content() {
    QString text;
    for (;;) {
      switch (xml_.readNext()) {
        // Text is gathered across character tokens, with entities and character references already
        // resolved; comments inside are skipped.
        case QXmlStreamReader::Characters: text += xml_.text(); break;
        case QXmlStreamReader::EndElement: return text;
        case QXmlStreamReader::StartElement: UnknownElement();
        case QXmlStreamReader::Invalid: Fail(xml_.errorString());
        default: break;
      }
    }
  }
  // The end of the document: nothing but whitespace and comments after the root.
  void End() {
    // After the root only whitespace, comments and processing instructions may follow; another
    // element fails.
    while (!xml_.atEnd()) {
      if (xml_.readNext() == QXmlStreamReader::Invalid) Fail(xml_.errorString());
      if (xml_.tokenType() == QXmlStreamReader::StartElement) UnknownElement();
    }
  }
  [[noreturn]] void UnknownElement() { Fail(QStringLiteral("elemento desconocido <%1>").arg(xml_.name())); }
  [[noreturn]] void Unexpected() { Fail(QStringLiteral("texto inesperado \"%1\"").arg(xml_.text().trimmed())); }
  [[noreturn]] void Fail(const QString& detail) {
    throw EReportError(QStringLiteral("%1: %2 (línea %3).").arg(what_, detail).arg(xml_.lineNumber()));
  }

 private:
  QXmlStreamReader xml_;
  const char* root_;
  QString foreign_;
  QString what_;
};

// Reads the attributes WriteObject writes for the kind, with the same defaults. Any other
// attribute, such as frame on a picture, fails in Finish.
TReportObject ReadObject(Reader& reader, TReportObjectKind kind, bool prepared) {
  TReportObject o;
  o.kind = kind;
  Attributes a = reader.Element();
  if (kind == okLine) {
    o.x = a.Number("x1", 0);
    o.y = a.Number("y1", 0);
    o.x2 = a.Number("x2", 0);
    o.y2 = a.Number("y2", 0);
    o.lineWidth = a.Number("width", 0);
  } else {
    o.x = a.Number("x", 0);
    o.y = a.Number("y", 0);
    o.w = a.Number("w", 0);
    o.h = a.Number("h", 0);
  }
  if (kind == okText) {
    // The font family and size default to those of a default TReportObject, the values WriteObject
    // leaves out.
    o.font.family = a.Text("font", o.font.family);
    o.font.size = a.Number("size", o.font.size);
    o.font.bold = a.Boolean("bold", false);
    o.font.italic = a.Boolean("italic", false);
    o.font.underline = a.Boolean("underline", false);
    o.align = TReportAlign(a.Choice("align", kAlignNames, raLeft));
    o.wrap = a.Boolean("wrap", false);
    o.stretch = a.Boolean("stretch", false);
    o.shrink = a.Boolean("shrink", false);
    o.format = a.Text("format");
    if (prepared) {
      o.lineHeight = a.Number("lh", 0);
      const QString lines = a.Text("lines");
      if (!lines.isEmpty()) o.lines = lines.split(QLatin1Char('\n'));
    }
  }
  if (kind == okText || kind == okBox) {
    o.lineWidth = a.Number("frame", 0);
    o.frameSides = a.Flags("sides", kSideNames, fsAll);
    o.fill = a.Colour("fill");
  }
  // Finish runs before Content, while the reader still names this element in its messages.
  a.Finish();
  const QString content = reader.Content();
  if (kind == okText) {
    // Text content is not trimmed, so the leading and trailing blanks of a text survive.
    o.text = content;
  } else if (kind == okPicture) {
    // Blanks around the Base64 are dropped before decoding.
    o.picture = QByteArray::fromBase64(content.trimmed().toLatin1());
  } else if (!content.trimmed().isEmpty()) {
    reader.Fail(QStringLiteral("texto inesperado \"%1\"").arg(content.trimmed()));
  }
  return o;
}

// Reads the objects of a band (design) or of a prepared band.
void ReadObjects(Reader& reader, std::vector<TReportObject>& objects, bool prepared) {
  reader.Children([&](const QString& name) {
    // The child element's name picks the object kind by its index in kObjectNames; any other name
    // fails.
    for (size_t k = 0; k < kObjectNames.size(); ++k) {
      if (name == QLatin1String(kObjectNames[k])) {
        objects.push_back(ReadObject(reader, TReportObjectKind(k), prepared));
        return;
      }
    }
    reader.UnknownElement();
  });
}

}  // namespace

QString BandKindName(TReportBandKind kind) { return QString::fromLatin1(kBandKindNames[kind]); }

QSizeF TReportPage::SizeMM() const {
  // An unknown size name gives A4 in portrait, whatever the orientation. Landscape swaps the
  // sides, so A4 landscape is 297 by 210.
  for (const PageSize& s : kPageSizes) {
    if (size == QLatin1String(s.name)) {
      return landscape ? QSizeF(s.height, s.width) : QSizeF(s.width, s.height);
    }
  }
  return {210, 297};
}

TReportDesign ReadReportDesign(const QByteArray& text) {
  Reader reader(text, "ovreport", ForeignDesignMessage(), QStringLiteral("Error en el diseño del informe"));
  TReportDesign design;
  Attributes root = reader.Root();
  // Read only to mark version as used, since Root has already checked its value; a missing copies
  // reads as 0 and a missing collate as true.
  root.Text("version");
  design.title = root.Text("title");
  design.copies = root.Integer("copies", 0);
  design.collate = root.Boolean("collate", true);
  root.Finish();
  bool pageSeen = false;
  reader.Children([&](const QString& name) {
    // At most one page element is accepted, and only before the first band; another page fails as
    // an unknown element. Without any page the design keeps its default page.
    if (name == QLatin1String("page") && !pageSeen && design.bands.empty()) {
      pageSeen = true;
      Attributes a = reader.Element();
      TReportPage& p = design.page;
      // The size names are copied into an array Choice can match against; a missing size gives
      // index 1, A4.
      std::array<const char*, kPageSizes.size()> names{};
      for (size_t i = 0; i < kPageSizes.size(); ++i) names[i] = kPageSizes[i].name;
      p.size = QString::fromLatin1(names[a.Choice("size", names, 1)]);
      p.landscape = a.Choice("orientation", std::array<const char*, 2>{"portrait", "landscape"}, 0) == 1;
      // Margins that are not given keep the values of a default TReportPage.
      p.left = a.Number("left", p.left);
      p.top = a.Number("top", p.top);
      p.right = a.Number("right", p.right);
      p.bottom = a.Number("bottom", p.bottom);
      a.Finish();
      // A page has no children, and reading up to its end element consumes it.
      reader.Children([&](const QString&) { reader.UnknownElement(); });
    } else if (name == QLatin1String("band")) {
      TReportBand band;
      Attributes a = reader.Element();
      // A band without a kind is master data.
      band.kind = TReportBandKind(a.Choice("kind", kBandKindNames, bkMasterData));
      band.height = a.Number("height", 0);
      band.dataset = a.Text("dataset");
      band.group = a.Text("group");
      band.newPageAfter = a.Boolean("newPageAfter", false);
      a.Finish();
      ReadObjects(reader, band.objects, false);
      design.bands.push_back(std::move(band));
    } else {
      reader.UnknownElement();
    }
  });
  reader.End();
  return design;
}

QByteArray WriteReportDesign(const TReportDesign& design) {
  Writer w;
  w.Open("ovreport");
  w.Attribute("version", QStringLiteral("1"));
  w.Attribute("title", design.title);
  // copies is written as an integer, since Integer accepts nothing else when reading.
  w.Attribute("copies", QString::number(design.copies));
  w.Attribute("collate", Bool(design.collate));
  const TReportPage& p = design.page;
  w.Open("page");
  // The size is written as stored, while reading accepts only the names in kPageSizes.
  w.Attribute("size", p.size);
  w.Attribute("orientation", p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
  w.Attribute("left", p.left);
  w.Attribute("top", p.top);
  w.Attribute("right", p.right);
  w.Attribute("bottom", p.bottom);
  w.Close();
  for (const TReportBand& band : design.bands) {
    w.Open("band");
    w.Attribute("kind", BandKindName(band.kind));
    w.Attribute("height", band.height);
    if (!band.dataset.isEmpty()) w.Attribute("dataset", band.dataset);
    if (!band.group.isEmpty()) w.Attribute("group", band.group);
    if (band.newPageAfter) w.Attribute("newPageAfter", Bool(true));
    for (const TReportObject& o : band.objects) WriteObject(w, o, false);
    w.Close();
  }
  w.Close();
  return w.Result();
}

TPreparedReport ReadPreparedReport(const QByteArray& text) {
  Reader reader(text, "ovprepared", QStringLiteral("El archivo no contiene un informe preparado por este programa."),
                QStringLiteral("Error en el informe preparado"));
  TPreparedReport report;
  Attributes root = reader.Root();
  root.Text("version");
  report.title = root.Text("title");
  root.Finish();
  reader.Children([&](const QString& name) {
    // Only pg elements may follow the root, and only band elements may appear inside a page.
    if (name != QLatin1String("pg")) reader.UnknownElement();
    TPreparedPage page;
    Attributes a = reader.Element();
    // A missing w or h reads as 0.
    page.size = QSizeF(a.Number("w", 0), a.Number("h", 0));
    a.Finish();
    reader.Children([&](const QString& bandName) {
      if (bandName != QLatin1String("band")) reader.UnknownElement();
      TPreparedBand band;
      Attributes b = reader.Element();
      band.kind = TReportBandKind(b.Choice("kind", kBandKindNames, bkMasterData));
      band.top = b.Number("top", 0);
      band.height = b.Number("height", 0);
      b.Finish();
      // Prepared bands read the lh and lines attributes of their texts as well.
      ReadObjects(reader, band.objects, true);
      page.bands.push_back(std::move(band));
    });
    report.pages.push_back(std::move(page));
  });
  reader.End();
  return report;
}

QByteArray WritePreparedReport(const TPreparedReport& report) {
  Writer w;
  w.Open("ovprepared");
  w.Attribute("version", QStringLiteral("1"));
  w.Attribute("title", report.title);
  for (const TPreparedPage& page : report.pages) {
    w.Open("pg");
    // The page's size goes on its pg element, where ReadPreparedReport reads it back into
    // TPreparedPage::size.
    w.Attribute("w", page.size.width());
    w.Attribute("h", page.size.height());
    for (const TPreparedBand& band : page.bands) {
      w.Open("band");
      w.Attribute("kind", BandKindName(band.kind));
      w.Attribute("top", band.top);
      w.Attribute("height", band.height);
      for (const TReportObject& o : band.objects) WriteObject(w, o, true);
      w.Close();
    }
    w.Close();
  }
  w.Close();
  return w.Result();
}

}  // namespace ov
