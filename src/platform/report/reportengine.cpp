/*
 * Turns the report's design into prepared pages by walking the data of the report's datasets.
 * TReportDataSet reaches a data source's dataset and refuses to run when that dataset is missing
 * or closed. Preparer first compiles every band: it parses texts and group expressions, gives each
 * field one shared slot, and collects aggregates. It then sorts the bands into sections and places
 * their layouts on pages, with titles, headers and page footers around them. TReport::Prepare
 * keeps the shown datasets on their rows while this runs, and runs a second pass when a text needs
 * the total page count.
 */
#include "platform/report/reportengine.h"

#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/guards.h"
#include "platform/report/reportexpr.h"
#include "platform/report/reportrender.h"
#include "platform/streams.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace ov {

TReportDataSet::TReportDataSet(ComponentCore* owner) : TComponent(owner) {}

TReportDataSet::~TReportDataSet() = default;

// Fails when there is no data source, no dataset behind it, or the dataset is not active; the
// message names this report dataset.
void TReportDataSet::CheckOpen() const {
  const TDataSet* data = dataSource_ ? dataSource_->DataSet() : nullptr;
  if (!data || !data->Active()) {
    throw EReportError(QStringLiteral("el conjunto de datos \"%1\" no está abierto").arg(Name()));
  }
}

// Every navigation call below goes through here, so a closed dataset raises EReportError instead
// of being dereferenced.
TDataSet& TReportDataSet::Data() const {
  CheckOpen();
  return *dataSource_->DataSet();
}

void TReportDataSet::First() { Data().First(); }
void TReportDataSet::Next() { Data().Next(); }
bool TReportDataSet::Eof() const { return Data().Eof(); }
TField* TReportDataSet::FindField(const QString& name) const { return Data().FindField(name); }

namespace {

QString ObjectKindName(TReportObjectKind kind) {
  switch (kind) {
    case okText: return QStringLiteral("texto");
    case okLine: return QStringLiteral("línea");
    case okBox: return QStringLiteral("recuadro");
    case okPicture: return QStringLiteral("imagen");
  }
  return QString();
}

// A null field gives the empty TExprValue. Fields that are neither numeric, date-time nor boolean
// are read as text.
TExprValue ValueOf(const TField& field) {
  if (field.IsNull()) return {};
  const TFieldType type = field.DataType();
  if (IsNumericType(type)) return TExprValue::Number(field.AsFloat());
  if (IsDateTimeType(type)) return TExprValue::DateTime(field.AsDateTime());
  if (type == ftBoolean) return TExprValue::Boolean(field.AsBoolean());
  return TExprValue::Text(field.AsString());
}

// The smallest step of a shrinking text's font, and the size it stops at.
constexpr double kShrinkStep = 0.5;
constexpr double kShrinkMinimum = 5;

// A text whose lines are wider than its box gets a smaller font, down to the minimum.
void ShrinkToWidth(TReportObject& o) {
  // Metrics work in tenths of a millimetre, hence o.w * 10. The widest line is measured again
  // after every step because the font changes. Example: size 10 can come down to 5; size 5.2
  // stays, because 4.7 is below the minimum.
  const auto widest = [&o] {
    const QFontMetricsF& metrics = CachedReportFont(o.font).metrics;
    double width = 0;
    for (const QString& line : o.text.split(QLatin1Char('\n'))) width = qMax(width, metrics.horizontalAdvance(line));
    return width;
  };
  while (o.font.size - kShrinkStep >= kShrinkMinimum && widest() > o.w * 10) o.font.size -= kShrinkStep;
}

// The lines of a text; width < 0 keeps each paragraph on one line, else words are wrapped (and
// a word wider than the width is cut).
QStringList BreakLines(QString text, double width, const QFontMetricsF& metrics) {
  QStringList lines;
  // An empty text gives no lines at all, not one empty line.
  if (text.isEmpty()) return lines;
  if (width < 0 && !text.contains(QLatin1Char('\n'))) return {text};
  // CRLF becomes LF so that no '\r' stays at the end of a line.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    if (width < 0) {
      lines << paragraph;
      continue;
    }
    QString line;
    // Words are split on single spaces, so a run of spaces gives empty words that keep their
    // spacing.
    for (const QString& word : paragraph.split(QLatin1Char(' '))) {
      const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (metrics.horizontalAdvance(candidate) <= width) {
        line = candidate;
        continue;
      }
      if (!line.isEmpty()) lines << line;
      line = word;
      // Cuts the longest prefix that fits, keeping at least one character, so a single glyph wider
      // than the box still advances. Example: with room for 3 characters, "abcdefg" gives "abc",
      // "def", and "g" goes on with the next word.
      while (line.size() > 1 && metrics.horizontalAdvance(line) > width) {
        int cut = int(line.size()) - 1;
        while (cut > 1 && metrics.horizontalAdvance(line.left(cut)) > width) --cut;
        lines << line.left(cut);
        line = line.mid(cut);
      }
    }
    // The paragraph's last line is always added, even when empty, so a blank paragraph keeps its
    // line.
    lines << line;
  }
  return lines;
}

// The parsed text is set only for text objects; lines, boxes and pictures are copied as they are.
struct CompiledObject {
  const TReportObject* object;
  std::optional<TReportText> text;
};

struct CompiledBand {
  const TReportBand* band = nullptr;
  int number = 0;  // 1-based place in the design, for messages
  TReportDataSet* dataset = nullptr;
  TReportDataSet* rowSource = nullptr;  // the rows that feed its aggregates without a field
  std::vector<CompiledObject> objects;
  std::optional<TReportText> group;
  TExprValue groupValue;
  bool groupOpen = false;
  std::vector<TReportAggregate*> aggregates;

  QString Name() const { return QStringLiteral("banda %1 (%2)").arg(number).arg(BandKindName(band->kind)); }
  void ResetAggregates() const {
    for (TReportAggregate* a : aggregates) a->Reset();
  }
};

// Header and footer are null when the design has none; the header is the detail header met since
// the previous detail data band.
struct Detail {
  CompiledBand* header = nullptr;
  CompiledBand* data = nullptr;
  CompiledBand* footer = nullptr;
};

// A data band with the groups around it, its details and its footers.
struct Section {
  std::vector<CompiledBand*> groupHeaders;  // outermost first
  CompiledBand* master = nullptr;
  std::vector<Detail> details;
  std::vector<CompiledBand*> groupFooters;  // innermost first
  std::vector<CompiledBand*> masterFooters;
};

// The bands laid out with the last row printed (Layout's footer).
bool IsFooter(TReportBandKind kind) {
  // Fields used by these kinds are marked inFooter while parsing, and the bands are laid out from
  // the kept values.
  return kind == bkGroupFooter || kind == bkMasterFooter || kind == bkDetailFooter || kind == bkPageFooter ||
         kind == bkReportSummary;
}

// Every preparation error goes through here, so messages share one prefix and end with the place.
[[noreturn]] void Fail(const QString& detail, const QString& where) {
  throw EReportError(QStringLiteral("Error al preparar el informe: %1 (%2).").arg(detail, where));
}

// One run over the data: the design's bands placed on pages.
class Preparer final : public TExprContext {
 public:
  // Date and time are read once, so every page shows the same ones. Compile runs here, so an
  // unknown dataset or a bad text fails before any page exists.
  Preparer(const TReport& report, int pagesTotal)
      : report_(report), design_(report.Design()), pagesTotal_(pagesTotal), date_(Date()), time_(Time()) {
    Compile();
  }

  bool UsesPages() const { return usesPages_; }

  // Order: first page with titles, every section, the summaries (placed as footers, with the last
  // row), then the last page's footers.
  TPreparedReport Run() {
    StartPage(true);
    for (Section& s : sections_) RunSection(s);
    for (CompiledBand* b : OfKind(bkReportSummary)) Place(*b, true);
    EndPage();
    return {design_.title, std::move(pages_)};
  }

  TExprValue Field(int slot, bool display) override {
    Slot& s = slots_[slot];
    // In footers the kept values of the last printed row are used instead of the live field, which
    // may already be past that row.
    if (useSnapshot_) return display ? TExprValue::Text(s.text) : s.value;
    return display ? TExprValue::Text(s.field->DisplayText()) : ValueOf(*s.field);
  }

  TExprValue Variable(TReportVariable variable) override {
    switch (variable) {
      // StartPage pushes the page before anything is placed on it, so the count is the current
      // page's number.
      case rvPage: return TExprValue::Number(double(pages_.size()));
      // Zero on the first pass; Prepare passes the real total on the second.
      case rvPages: return TExprValue::Number(pagesTotal_);
      case rvDate: return TExprValue::DateTime(date_);
      case rvTime: return TExprValue::DateTime(time_);
      case rvTitle: return TExprValue::Text(design_.title);
      case rvLine: return TExprValue::Number(line_);
    }
    return {};
  }

 private:
  struct Slot {
    TReportDataSet* dataset;
    TField* field;
    TExprValue value;  // of the last row printed
    QString text;
    bool inFooter = false;  // a footer shows it: the last row printed is kept
  };

  // One slot per distinct TField, so a field used twice shares its slot. inFooter stays set once
  // any footer uses it. FindField goes through CheckOpen, so a closed dataset also fails here.
  int Resolve(const QString& datasetName, const QString& fieldName) {
    TReportDataSet* dataset = report_.FindDataSet(datasetName);
    if (!dataset) {
      throw EReportError(QStringLiteral("conjunto de datos desconocido \"%1\"").arg(datasetName));
    }
    TField* field = dataset->FindField(fieldName);
    if (!field) {
      throw EReportError(
          QStringLiteral("campo desconocido \"%1\" del conjunto de datos \"%2\"").arg(fieldName, datasetName));
    }
    size_t i = 0;
    while (i < slots_.size() && slots_[i].field != field) ++i;
    if (i == slots_.size()) slots_.push_back({dataset, field, {}, {}});
    slots_[i].inFooter = slots_[i].inFooter || parsingFooter_;
    return int(i);
  }

  // Parse errors are raised again with the place. Fail never returns, so leaving the try always
  // goes through the return.
  TReportText Parse(const QString& text, const QString& where) {
    try {
      TReportText parsed(text, [this](const QString& d, const QString& f) { return Resolve(d, f); });
      usesPages_ = usesPages_ || parsed.UsesPages();
      return parsed;
    } catch (const Exception& e) {
      Fail(e.Message(), where);
    }
  }

  void Compile() {
    int number = 0;
    for (const TReportBand& band : design_.bands) {
      auto b = std::make_unique<CompiledBand>();
      b->band = &band;
      b->number = ++number;
      // A band's dataset must exist and be open at compile time, not only when its rows are
      // walked.
      if (!band.dataset.isEmpty()) {
        b->dataset = report_.FindDataSet(band.dataset);
        if (!b->dataset) {
          Fail(QStringLiteral("conjunto de datos desconocido \"%1\"").arg(band.dataset), b->Name());
        }
        try {
          b->dataset->CheckOpen();
        } catch (const Exception& e) {
          Fail(e.Message(), b->Name());
        }
      }
      if (band.kind == bkGroupHeader) {
        if (band.group.trimmed().isEmpty()) Fail(QStringLiteral("grupo sin expresión"), b->Name());
        // The group expression is wrapped in brackets, so it parses like one bracketed part of a
        // text.
        b->group =
            Parse(QLatin1Char('[') + band.group + QLatin1Char(']'), QStringLiteral("grupo de la %1").arg(b->Name()));
      }
      int index = 0;
      // Set for just this band's objects, so Resolve marks the fields that footers show.
      parsingFooter_ = IsFooter(band.kind);
      for (const TReportObject& o : band.objects) {
        CompiledObject c{&o, std::nullopt};
        ++index;
        if (o.kind == okText) {
          c.text =
              Parse(o.text, QStringLiteral("%1 %2 de la %3").arg(ObjectKindName(o.kind)).arg(index).arg(b->Name()));
          // The band keeps its aggregates so they can all be reset together when its group,
          // detail, section or page starts again.
          for (const auto& a : c.text->Aggregates()) b->aggregates.push_back(a.get());
        }
        b->objects.push_back(std::move(c));
      }
      parsingFooter_ = false;
      bands_.push_back(std::move(b));
    }
    BuildSections();
    // Bands outside any section (titles, page bands, summaries) take their aggregate rows from the
    // first section's master dataset.
    TReportDataSet* firstRows = sections_.empty() ? nullptr : sections_.front().master->dataset;
    for (auto& b : bands_) {
      if (!b->rowSource) b->rowSource = firstRows;
      for (TReportAggregate* a : b->aggregates) {
        // An aggregate is fed by the dataset of its first field, or by its band's rows when it has
        // no field.
        feeds_.push_back({a, a->FirstSlot() >= 0 ? slots_[a->FirstSlot()].dataset : b->rowSource});
      }
    }
  }

  // Walks the bands in design order. Group headers wait for the next master data band, and the
  // bands after it join its section. Example: group header, master data, detail header, detail
  // data, detail footer, group footer, master footer make one section with one detail.
  void BuildSections() {
    std::vector<CompiledBand*> pendingHeaders;
    CompiledBand* pendingDetailHeader = nullptr;
    for (auto& owned : bands_) {
      CompiledBand* b = owned.get();
      const TReportBandKind kind = b->band->kind;
      if (kind == bkGroupHeader) {
        pendingHeaders.push_back(b);
        continue;
      }
      if (kind == bkMasterData) {
        sections_.push_back({std::move(pendingHeaders), b, {}, {}, {}});
        pendingHeaders.clear();
      }
      const bool inSection = kind == bkMasterData || kind == bkDetailHeader || kind == bkDetailData ||
                             kind == bkDetailFooter || kind == bkGroupFooter || kind == bkMasterFooter;
      if (!inSection) continue;
      if (sections_.empty()) Fail(QStringLiteral("no sigue a ninguna banda masterData"), b->Name());
      Section& s = sections_.back();
      // A section's bands count their aggregates over the master's rows; a detail footer switches
      // to its detail's dataset below.
      b->rowSource = s.master->dataset;
      if (kind == bkDetailHeader) pendingDetailHeader = b;
      if (kind == bkDetailData) {
        s.details.push_back({pendingDetailHeader, b, nullptr});
        pendingDetailHeader = nullptr;
      }
      if (kind == bkDetailFooter) {
        if (s.details.empty()) Fail(QStringLiteral("no sigue a ninguna banda detailData"), b->Name());
        s.details.back().footer = b;
        b->rowSource = s.details.back().data->dataset;
      }
      if (kind == bkGroupFooter) s.groupFooters.push_back(b);
      if (kind == bkMasterFooter) s.masterFooters.push_back(b);
    }
    // Group headers left over at the end never reached a master data band.
    if (!pendingHeaders.empty()) {
      Fail(QStringLiteral("no precede a ninguna banda masterData"), pendingHeaders.front()->Name());
    }
  }

  std::vector<CompiledBand*> OfKind(TReportBandKind kind) const {
    std::vector<CompiledBand*> result;
    for (const auto& b : bands_) {
      if (b->band->kind == kind) result.push_back(b.get());
    }
    return result;
  }

  // Pages.
  void StartPage(bool first) {
    // Reserves room for all page footers at the bottom. Example: page height 297, bottom margin
    // 10, footers 15 high gives footerTop_ 272. The page footers' totals start again on each page.
    const QSizeF size = design_.page.SizeMM();
    pages_.push_back({size, {}});
    y_ = design_.page.top;
    double footers = 0;
    for (CompiledBand* b : OfKind(bkPageFooter)) {
      footers += b->band->height;
      b->ResetAggregates();
    }
    footerTop_ = size.height() - design_.page.bottom - footers;
    const std::vector<CompiledBand*> titles = first ? OfKind(bkReportTitle) : std::vector<CompiledBand*>();
    for (CompiledBand* b : titles) Put(*b, false);
    for (CompiledBand* b : OfKind(bkPageHeader)) Put(*b, false);
    for (CompiledBand* b : OfKind(bkColumnHeader)) Put(*b, false);
    // After a title the body counts as not empty, so a band that does not fit under the title
    // moves to the next page.
    bodyEmpty_ = titles.empty();
    pendingBreak_ = false;
  }

  // Page footers are put at the reserved top with the kept values, never pushed to another page.
  void EndPage() {
    y_ = footerTop_;
    for (CompiledBand* b : OfKind(bkPageFooter)) Put(*b, true);
  }

  // Places the band where the page goes on, on a new page when it does not fit above the page
  // footer (or the band before it asked for one). A band that does not fit on an empty page
  // stays there.
  void Place(CompiledBand& b, bool footer) {
    // Laid out before the fit check because stretching texts set the height. It is laid out again
    // on the new page so the page number is that page's.
    TPreparedBand prepared = Layout(b, footer);
    if ((pendingBreak_ || y_ + prepared.height > footerTop_) && !bodyEmpty_) {
      EndPage();
      StartPage(false);
      prepared = Layout(b, footer);
    }
    Append(std::move(prepared));
    bodyEmpty_ = false;
    // newPageAfter makes the next placed band start a new page, unless that page is still empty.
    pendingBreak_ = b.band->newPageAfter;
  }

  // Put skips the fit check; titles, headers and page footers have their room already.
  void Put(CompiledBand& b, bool footer) { Append(Layout(b, footer)); }

  // Objects are relative to the band; here they move by the left margin and the current height on
  // the page.
  void Append(TPreparedBand band) {
    band.top = y_;
    for (TReportObject& o : band.objects) {
      o.x += design_.page.left;
      o.x2 += design_.page.left;
      o.y += y_;
      o.y2 += y_;
    }
    y_ += band.height;
    pages_.back().bands.push_back(std::move(band));
  }

  // The band's objects evaluated, relative to the band; footers show the last row printed.
  TPreparedBand Layout(const CompiledBand& b, bool footer) {
    useSnapshot_ = footer;
    TPreparedBand prepared{b.band->kind, 0, b.band->height, {}};
    int index = 0;
    for (const CompiledObject& c : b.objects) {
      ++index;
      TReportObject o = *c.object;
      if (c.text) {
        try {
          o.text = c.text->Evaluate(*this, o.format);
        } catch (const Exception& e) {
          Fail(e.Message(), QStringLiteral("%1 %2 de la %3").arg(ObjectKindName(o.kind)).arg(index).arg(b.Name()));
        }
        if (o.shrink) ShrinkToWidth(o);
        const QFontMetricsF& metrics = CachedReportFont(o.font).metrics;
        // Line height in millimetres: the metrics are in tenths of a millimetre.
        o.lineHeight = metrics.lineSpacing() / 10;
        // -1 keeps each paragraph on one line when the text does not wrap.
        o.lines = BreakLines(o.text, o.wrap ? o.w * 10 : -1, metrics);
        // Stretch only grows the box. Example: 3 lines of 4.2 mm turn a 5 mm box into 12.6 mm.
        if (o.stretch) o.h = qMax(o.h, o.lines.size() * o.lineHeight);
        // Only text objects can make the band taller than its designed height.
        prepared.height = qMax(prepared.height, o.y + o.h);
      }
      prepared.objects.push_back(std::move(o));
    }
    useSnapshot_ = false;
    return prepared;
  }

  // Data.
  void Feed(TReportDataSet* rows) {
    // Only the aggregates fed by these rows advance; nullptr feeds those without any dataset.
    for (auto& [aggregate, source] : feeds_) {
      if (source != rows) continue;
      try {
        aggregate->Feed(*this);
      } catch (const Exception& e) {
        Fail(e.Message(), QStringLiteral("total"));
      }
    }
  }

  // Keeps the row just printed for the fields that footers show, because footers are placed after
  // the dataset has moved on or reached its end.
  void Snapshot(TReportDataSet* rows) {
    for (Slot& s : slots_) {
      if (s.dataset != rows || !s.inFooter) continue;
      s.value = ValueOf(*s.field);
      s.text = s.field->DisplayText();
    }
  }

  void RunSection(Section& s) {
    // Master footer totals cover one section, so they start again here.
    for (CompiledBand* b : s.masterFooters) b->ResetAggregates();
    TReportDataSet* rows = s.master->dataset;
    int line = 0;
    if (!rows) {
      Row(s, ++line);
    } else if (const std::vector<TBookmark> order = GroupedOrder(s, *rows); order.empty()) {
      for (rows->First(); !rows->Eof(); rows->Next()) Row(s, ++line);
    } else {
      TDataSet& data = rows->Data();
      for (const TBookmark& row : order) {
        data.GotoBookmark(row);
        Row(s, ++line);
      }
    }
    // After the last row every open group closes, innermost first, before the master footers.
    CloseGroups(s, 0);
    for (CompiledBand* b : s.masterFooters) Place(*b, true);
  }

  // The records of a grouped section ordered by their group values, outermost first, keeping the
  // dataset's order inside a group: a group is never split. Empty when the dataset's own order is
  // that one already (and for a section without groups).
  std::vector<TBookmark> GroupedOrder(Section& s, TReportDataSet& rows) {
    // Reads every row once to take its group keys from the live fields. Rows are printed in this
    // order through bookmarks, so a group whose rows are scattered still prints together.
    if (s.groupHeaders.empty()) return {};
    struct Record {
      TBookmark bookmark;
      std::vector<TExprValue> keys;
    };
    std::vector<Record> records;
    for (rows.First(); !rows.Eof(); rows.Next()) {
      Record r{rows.Data().GetBookmark(), {}};
      for (CompiledBand* h : s.groupHeaders) {
        try {
          r.keys.push_back(h->group->Value(*this));
        } catch (const Exception& e) {
          Fail(e.Message(), QStringLiteral("grupo de la %1").arg(h->Name()));
        }
      }
      records.push_back(std::move(r));
    }
    const auto before = [](const TExprValue& a, const TExprValue& b) {
      // Values of different types order by their type; two values of the same non-text type
      // compare their numbers.
      if (a.type != b.type) return a.type < b.type;
      // Equal texts (the rows of one group) need no collation.
      if (a.type == TExprValue::vtText) return a.text != b.text && QString::localeAwareCompare(a.text, b.text) < 0;
      return a.number < b.number;
    };
    const auto recordBefore = [&](const Record& a, const Record& b) {
      return std::lexicographical_compare(a.keys.begin(), a.keys.end(), b.keys.begin(), b.keys.end(), before);
    };
    // Rows that come in group order (a query ordered by the group) are walked as they are.
    if (std::is_sorted(records.begin(), records.end(), recordBefore)) return {};
    // A stable sort keeps the dataset's own order inside a group.
    std::stable_sort(records.begin(), records.end(), recordBefore);
    std::vector<TBookmark> order;
    for (Record& r : records) order.push_back(std::move(r.bookmark));
    return order;
  }

  void Row(Section& s, int line) {
    const size_t n = s.groupHeaders.size();
    std::vector<TExprValue> values;
    // changed is the outermost level whose value differs from its open group's, or whose group is
    // not open; n means no group changes. Values are compared by type and text.
    size_t changed = n;
    for (size_t k = 0; k < n; ++k) {
      CompiledBand& h = *s.groupHeaders[k];
      try {
        values.push_back(h.group->Value(*this));
      } catch (const Exception& e) {
        Fail(e.Message(), QStringLiteral("grupo de la %1").arg(h.Name()));
      }
      if (changed == n &&
          (!h.groupOpen || h.groupValue.type != values[k].type || h.groupValue.ToText() != values[k].ToText())) {
        changed = k;
      }
    }
    // Example with groups country and city: going from (ES, Madrid) to (ES, Sevilla) gives changed
    // = 1, so the city footer closes and a city header opens; the country stays open.
    CloseGroups(s, changed);
    for (size_t k = changed; k < n; ++k) {
      CompiledBand& h = *s.groupHeaders[k];
      h.groupValue = values[k];
      h.groupOpen = true;
      // A group's footer counts only that group's rows, so its totals start again when the group
      // opens.
      if (CompiledBand* footer = FooterOf(s, k)) footer->ResetAggregates();
      Place(h, false);
    }
    line_ = line;
    // Fed before placing, so a total shown in the master band already includes this row.
    Feed(s.master->dataset);
    Place(*s.master, false);
    Snapshot(s.master->dataset);
    for (Detail& d : s.details) RunDetail(d);
    // Set again because the details overwrite line_ with their own numbers. Group footers closed
    // by the next row and the section's last footers see the master's line.
    line_ = line;
  }

  void RunDetail(Detail& d) {
    TReportDataSet* rows = d.data->dataset;
    // A detail without a dataset prints once for each master row and feeds the aggregates without
    // a dataset.
    if (!rows) {
      Feed(nullptr);
      Place(*d.data, false);
      return;
    }
    rows->First();
    // A detail without rows prints nothing, not even its header or footer.
    if (rows->Eof()) return;
    if (d.footer) d.footer->ResetAggregates();
    if (d.header) Place(*d.header, false);
    for (int line = 1; !rows->Eof(); rows->Next(), ++line) {
      line_ = line;
      Feed(rows);
      Place(*d.data, false);
      Snapshot(rows);
    }
    if (d.footer) Place(*d.footer, true);
  }

  // The footer of the group of header k: footers pair with headers from the innermost out.
  static CompiledBand* FooterOf(const Section& s, size_t k) {
    // Footers pair with headers counted from the inside. Example: 3 headers and 2 footers give
    // header 2 footer 0, header 1 footer 1, and header 0 none.
    const size_t fromInside = s.groupHeaders.size() - 1 - k;
    return fromInside < s.groupFooters.size() ? s.groupFooters[fromInside] : nullptr;
  }

  // Closes the groups from level k inwards, innermost first.
  void CloseGroups(Section& s, size_t k) {
    // Counts down from the innermost level to k, skipping groups that are not open.
    for (size_t i = s.groupHeaders.size(); i-- > k;) {
      CompiledBand& h = *s.groupHeaders[i];
      if (!h.groupOpen) continue;
      h.groupOpen = false;
      if (CompiledBand* footer = FooterOf(s, i)) Place(*footer, true);
    }
  }

  const TReport& report_;
  const TReportDesign& design_;
  const int pagesTotal_;
  const TDateTime date_;
  const TDateTime time_;
  std::vector<std::unique_ptr<CompiledBand>> bands_;
  std::vector<Section> sections_;
  std::vector<Slot> slots_;
  std::vector<std::pair<TReportAggregate*, TReportDataSet*>> feeds_;
  bool usesPages_ = false;
  bool useSnapshot_ = false;
  bool parsingFooter_ = false;
  std::vector<TPreparedPage> pages_;
  double y_ = 0;
  bool bodyEmpty_ = true;  // nothing but page and column headers on the page yet
  // The top of the page footers' room, in millimetres from the page's top edge.
  double footerTop_ = 0;
  bool pendingBreak_ = false;
  int line_ = 0;
};

}  // namespace

TReport::TReport(ComponentCore* owner) : TComponent(owner) {}

TReport::~TReport() = default;

// The whole design is replaced by what the stream holds; the prepared pages stay as they were.
void TReport::LoadFromStream(TStream& stream) { design_ = ReadReportDesign(stream.ReadAll()); }

void TReport::SaveToStream(TStream& stream) const { stream.WriteBuffer(WriteReportDesign(design_)); }

// The TReportDataSet components of the report's owner, in their component order; a report without
// an owner has none.
std::vector<TReportDataSet*> TReport::DataSets() const {
  std::vector<TReportDataSet*> datasets;
  const ComponentCore* owner = Owner();
  for (int i = 0; owner && i < owner->ComponentCount(); ++i) {
    if (auto* dataset = qobject_cast<TReportDataSet*>(ObjectOf(owner->Components(i)))) {
      datasets.push_back(dataset);
    }
  }
  return datasets;
}

// Names match without regard to case; an empty name never matches.
TReportDataSet* TReport::FindDataSet(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  for (TReportDataSet* dataset : DataSets()) {
    if (SameText(dataset->Name(), name)) return dataset;
  }
  return nullptr;
}

bool TReport::Prepare() {
  // Pages from an earlier run are dropped even when nothing is prepared; an empty design gives
  // false.
  prepared_ = {};
  if (design_.bands.empty()) return false;
  // The report walks the rows: each dataset shown is back on its row, its controls quiet meanwhile;
  // a master's stay on, so that its details follow it, and it goes back first.
  std::vector<TDataSet*> shown;
  for (TReportDataSet* fr : DataSets()) {
    TDataSet* dataSet = fr->DataSource() ? fr->DataSource()->DataSet() : nullptr;
    if (dataSet && dataSet->State() == dsBrowse) shown.push_back(dataSet);
  }
  // A dataset is a master when another shown dataset's data source points at it.
  const auto isMaster = [&shown](const TDataSet* dataSet) {
    return std::any_of(shown.begin(), shown.end(), [dataSet](const TDataSet* other) {
      return other->DataSource() && other->DataSource()->DataSet() == dataSet;
    });
  };
  // Deques construct each guard in place and never move the ones already built.
  std::deque<TPositionGuard> masters;
  std::deque<TWalkGuard> walks;
  for (TDataSet* dataSet : shown) {
    if (isMaster(dataSet))
      masters.emplace_back(dataSet);
    else
      walks.emplace_back(dataSet);
  }
  Preparer first(*this, 0);
  TPreparedReport result = first.Run();
  // The first pass runs with zero pages in total; when a text uses the total, a second pass runs
  // with the real count. Example: 7 pages prepared first gives a second run with 7.
  if (first.UsesPages()) result = Preparer(*this, int(result.pages.size())).Run();
  // Masters go back to their rows before the walks end, so their details follow the restored row.
  for (TPositionGuard& master : masters) master.Restore();
  for (TWalkGuard& walk : walks) walk.End();
  prepared_ = std::move(result);
  return true;
}

}  // namespace ov
