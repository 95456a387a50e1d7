#include "dbservices/keldbcopy.h"

#include "firebird/ib.h"
#include "firebird/ibblob.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelfileutils.h"
#include "foundation/trace.h"
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "platform/guards.h"
#include "platform/sysutils.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace ov {

namespace {

constexpr int kChunkSize = 4096;
// The inflated size of a stored file: at most this many times its stored size plus an
// allowance, and never above the ceiling (a compressed bomb fills no disk).
constexpr qint64 kMaxInflationRatio = 64;
constexpr qint64 kInflationAllowance = 16 << 20;
constexpr qint64 kMaxInflatedSize = qint64(1) << 30;
constexpr qint64 kDateToleranceMs = 10000;
constexpr int kUnknownTable = -204;

void Trace(const QString& text) { Log(tlTrace, text); }

QString DateText(TDateTime date) { return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), date); }

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Target cannot be written: told in Spanish, with the system's reason about file as details.
[[noreturn]] void CannotWrite(const QString& target, const QString& file, const QString& reason) {
  throw EFileCopyError(QStringLiteral("No se puede escribir el fichero ") + target +
                           QStringLiteral(": compruebe que queda sitio en el disco y que se puede escribir en su "
                                          "carpeta."),
                       file + QStringLiteral(": ") + reason);
}

[[noreturn]] void CannotRead(const QString& source, const QString& reason) {
  throw EFileCopyError(QStringLiteral("No se puede leer el fichero ") + source + QLatin1Char('.'), reason);
}

// A select on EJECUTABLES with the file name as its parameter NOMBRE, executed.
std::unique_ptr<TIBSQL> SelectByName(TIBTransaction& transaction, const QString& sql, const QString& name) {
  auto statement = std::make_unique<TIBSQL>();
  statement->SetDatabase(transaction.DefaultDatabase());
  statement->SetTransaction(&transaction);
  statement->SetSQL(sql);
  statement->ParamByName(QStringLiteral("NOMBRE"))->SetAsString(name);
  statement->ExecQuery();
  return statement;
}

// The stored build of one file.
struct StoredFile {
  QString version;
  TDateTime date = 0;
  std::optional<ISC_QUAD> binary;  // none when EJEC_BINARY is null
};

// The row of EJECUTABLES named exactly name; none when there is no such row or, clearing
// tableExists, no such table.
std::optional<StoredFile> OpenEjecutables(TIBTransaction& transaction, const QString& name, bool& tableExists) {
  std::unique_ptr<TIBSQL> statement;
  try {
    statement = SelectByName(transaction,
                             QStringLiteral("select EJEC_NOMBRE, EJEC_VERSION, EJEC_FECHA, EJEC_BINARY "
                                            "from EJECUTABLES where EJEC_NOMBRE = :NOMBRE"),
                             name);
  } catch (const EIBInterBaseError& e) {
    if (e.SQLCode() != kUnknownTable) throw;
    tableExists = false;
    return std::nullopt;
  }
  // The server ignores trailing blanks in the comparison; the name must match exactly.
  for (; !statement->Eof(); statement->Next()) {
    if (statement->FieldByName(QStringLiteral("EJEC_NOMBRE"))->AsString() != name) continue;
    StoredFile row;
    row.version = statement->FieldByName(QStringLiteral("EJEC_VERSION"))->AsString();
    row.date = statement->FieldByName(QStringLiteral("EJEC_FECHA"))->AsDateTime();
    TIBSQLVAR* binary = statement->FieldByName(QStringLiteral("EJEC_BINARY"));
    if (!binary->IsNull()) row.binary = binary->AsQuad();
    return row;
  }
  return std::nullopt;
}

// A companion is written into the target folder itself: no folders, no "." or "..", never a
// file of the database engine, and only under a name the installation declares.
void CheckCompanionName(const QString& name, const QStringList& allowed) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
      name.contains(QLatin1Char('\\'))) {
    throw Exception(QStringLiteral("NOMBRE DE FICHERO NO VÁLIDO EN EJECUTABLES: ") + name);
  }
  if (IsEngineFile(name) || !allowed.contains(name, Qt::CaseInsensitive))
    throw Exception(QStringLiteral("FICHERO NO DECLARADO EN LA INSTALACIÓN: ") + name);
}

// EJEC_NOMBRE of the rows whose DEPENDE_DE is name, in table order; every name checked.
QStringList Companions(TIBTransaction& transaction, const QString& name, const QStringList& allowed) {
  const std::unique_ptr<TIBSQL> statement = SelectByName(
      transaction, QStringLiteral("select EJEC_NOMBRE, DEPENDE_DE from EJECUTABLES where DEPENDE_DE = :NOMBRE"), name);
  QStringList names;
  for (; !statement->Eof(); statement->Next()) {
    if (statement->FieldByName(QStringLiteral("DEPENDE_DE"))->AsString() != name) continue;
    const QString companion = statement->FieldByName(QStringLiteral("EJEC_NOMBRE"))->AsString();
    CheckCompanionName(companion, allowed);
    names << companion;
  }
  return names;
}

// The permission bits of an existing file.
std::optional<mode_t> FileMode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return info.st_mode & 07777;
}

// Like a read-only attribute: no write permission bit, or no write access for this process.
bool IsReadOnly(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const std::optional<mode_t> mode = FileMode(path);
  return (mode && (*mode & 0222) == 0) || ::access(native.constData(), W_OK) != 0;
}

// Checksum and size of a byte sequence.
struct Digest {
  uLong crc = crc32(0L, Z_NULL, 0);
  qint64 size = 0;
  void Add(const char* data, qint64 count) {
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), size_t(count));
    size += count;
  }
  bool operator==(const Digest&) const = default;
};

// A new file beside its target that replaces the target only once it is complete, read back
// equal to what was written, and dated; otherwise it is removed and the target stays.
class ReplacementFile {
 public:
  // Permission bits: mode, or the owner's alone with execute rights when none is given.
  ReplacementFile(const QString& target, std::optional<mode_t> mode) : target_(target) {
    int fd = -1;
    for (int n = 0; fd < 0; ++n) {
      temp_ = ExtractFilePath(target) + QLatin1Char('.') + ExtractFileName(target) + QLatin1Char('.') +
              QString::number(n) + QStringLiteral(".tmp");
      fd = ::open(QFile::encodeName(temp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
      if (fd < 0 && errno != EEXIST) CannotWrite(target_, temp_, SystemError());
    }
    file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (mode && ::fchmod(fd, *mode) != 0) {
      const QString reason = SystemError();
      file_.close();
      QFile::remove(temp_);
      CannotWrite(target_, temp_, reason);
    }
  }
  ~ReplacementFile() {
    if (replaced_) return;
    file_.close();
    QFile::remove(temp_);
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  void Write(const char* data, qint64 count) {
    if (file_.write(data, count) != count) CannotWrite(target_, temp_, file_.errorString());
    written_.Add(data, count);
  }

  // Closes, verifies (also with verify, when given) and dates the new file, then renames it
  // over the target.
  void Replace(TDateTime date, const TFileCheck& verify) {
    if (!file_.flush()) CannotWrite(target_, temp_, file_.errorString());
    file_.close();
    if (ReadBack() != written_) {
      throw Exception(QStringLiteral("EL FICHERO ") + temp_ + QStringLiteral(" NO COINCIDE CON LO ESCRITO."));
    }
    if (verify) verify(temp_);
    if (!FileSetDate(temp_, date)) {
      throw Exception(QStringLiteral("NO SE PUEDE PONER LA FECHA AL FICHERO ") + temp_ + QLatin1Char('.'));
    }
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) != 0) {
      CannotWrite(target_, target_, SystemError());
    }
    replaced_ = true;
  }

 private:
  Digest ReadBack() const {
    QFile file(temp_);
    if (!file.open(QIODevice::ReadOnly)) CannotWrite(target_, temp_, file.errorString());
    Digest digest;
    char buffer[65536];
    qint64 count = 0;
    while ((count = file.read(buffer, sizeof buffer)) > 0) digest.Add(buffer, count);
    if (count < 0) CannotWrite(target_, temp_, file.errorString());
    return digest;
  }

  QString target_;
  QString temp_;
  QFile file_;
  Digest written_;
  bool replaced_ = false;
};

[[noreturn]] void DamagedPayload(const QString& name) {
  throw Exception(QStringLiteral("LOS DATOS COMPRIMIDOS DEL FICHERO ") + name +
                  QStringLiteral(" ESTÁN DAÑADOS O INCOMPLETOS."));
}

// Inflates one zlib stream read from source into out, kChunkSize bytes at a time. A stream
// that is damaged, ends before its end mark or inflates beyond limit bytes raises.
void Inflate(TStream& source, ReplacementFile& out, const QString& name, qint64 limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) DamagedPayload(name);
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
  char input[kChunkSize];
  char output[kChunkSize];
  bool sourceEnded = false;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0 && !sourceEnded) {
      const qint64 count = source.Read(input, kChunkSize);
      sourceEnded = count <= 0;
      z.next_in = reinterpret_cast<Bytef*>(input);
      z.avail_in = uInt(std::max<qint64>(count, 0));
    }
    z.next_out = reinterpret_cast<Bytef*>(output);
    z.avail_out = kChunkSize;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) DamagedPayload(name);
    if (qint64(z.total_out) > limit) {
      throw Exception(QStringLiteral("EL FICHERO ") + name + QStringLiteral(" DESCOMPRIMIDO SUPERA EL TAMAÑO MÁXIMO."));
    }
    out.Write(output, kChunkSize - z.avail_out);
  }
}

void CopyFromDB(TIBTransaction& transaction, const StoredFile& row, const QString& target, const QString& name,
                const TFileCheck& verify) {
  Trace(QStringLiteral("Copiar fichero de bd..."));
  if (!row.binary) DamagedPayload(name);
  ReplacementFile out(target, FileMode(target));
  TIBBlobStream blob;
  blob.SetDatabase(transaction.DefaultDatabase());
  blob.SetTransaction(&transaction);
  blob.SetMode(bmRead);
  blob.SetBlobID(*row.binary);
  const qint64 limit = std::min(kMaxInflatedSize, kInflationAllowance + kMaxInflationRatio * blob.Size());
  Inflate(blob, out, name, limit);
  out.Replace(row.date, verify);
}

void CopyFromFolder(const QString& source, const QString& target, TDateTime date, std::optional<mode_t> mode,
                    const TFileCheck& verify) {
  Trace(QStringLiteral("Copiar fichero de carpeta..."));
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) CannotRead(source, in.errorString());
  ReplacementFile out(target, mode);
  char buffer[65536];
  qint64 count = 0;
  while ((count = in.read(buffer, sizeof buffer)) > 0) out.Write(buffer, count);
  if (count < 0) CannotRead(source, in.errorString());
  out.Replace(date, verify);
}

// The file in the target folder as it is now.
struct LocalFile {
  QString version;
  bool useDate = false;
  bool exists = false;
  TDateTime date = 0;
};

LocalFile ReadLocal(const QString& target) {
  LocalFile local;
  local.version = GetFileVersion(target);
  Trace(QStringLiteral("Versión de ") + target + QStringLiteral(": ") + local.version);
  if (!local.version.isEmpty()) return local;
  Trace(QStringLiteral("El fichero actual no existe o no lleva información de versión."));
  local.useDate = true;
  local.exists = FileAge(target, local.date);
  if (!local.exists) local.date = EncodeDate(1900, 1, 1);
  Trace(QStringLiteral("Fecha del fichero local (01/01/1900=no existe): ") + DateText(local.date));
  return local;
}

// Where the new file comes from: the table's row, a file of the source folder, or nothing.
struct Source {
  bool have = false;
  QString version;
  TDateTime date = 0;
  QString folderFile;  // empty for the table's row
};

Source SourceOf(const std::optional<StoredFile>& row, const QString& sourceFolder, const QString& fileNameOnly) {
  Source source;
  if (row) {
    source = {true, row->version, row->date, QString()};
    return source;
  }
  const QString path = IncludeTrailingPathDelimiter(sourceFolder) + fileNameOnly;
  if (FileExists(path)) source = {true, GetFileVersion(path), FileDateTime(path), path};
  return source;
}

bool NeedUpdate(const LocalFile& local, const Source& source) {
  if (!source.have) return false;
  if (local.useDate) {
    Trace(QStringLiteral("Fecha fichero local: ") + DateText(local.date) +
          QStringLiteral(" / Fecha fichero servidor: ") + DateText(source.date));
    return !local.exists || std::llround(std::abs(local.date - source.date) * MSecsPerDay) > kDateToleranceMs;
  }
  Trace(QStringLiteral("Versión fichero local: ") + local.version + QStringLiteral(" / Versión fichero servidor: ") +
        source.version);
  return local.version != source.version;
}

void CheckCanReplace(const QString& targetFolder, const QString& target, const QString& name) {
  if (!DirIsWritable(ExcludeTrailingPathDelimiter(targetFolder))) {
    throw Exception(QStringLiteral("NO SE PUEDE ACTUALIZAR EL EJECUTABLE EN LA CARPETA ") + targetFolder +
                    QLatin1Char('.'));
  }
  if (FileExists(target) && IsReadOnly(target)) {
    throw Exception(QStringLiteral("NO SE PUEDE ACTUALIZAR EL FICHERO ") + name +
                    QStringLiteral(" PORQUE ALGUIEN LO ESTÀ USANDO."));
  }
}

}  // namespace

int UpdateFileFromDB(const QString& FileName, const QString& SourceFolder, const QString& TargetFolder,
                     TIBTransaction* Transaction, bool FromFolderOnly, bool SkipDependants,
                     const QStringList& AllowedCompanions, const TFileCheck& Verify) {
  if (!Transaction) throw Exception(QStringLiteral("UpdateFileFromDB: Transaction not assigned."));
  const QString fileNameOnly = ExtractFileName(FileName);
  const QString name = fileNameOnly.toUpper();
  // One path for checking, writing and dating: the name as given.
  const QString target = IncludeTrailingPathDelimiter(TargetFolder) + fileNameOnly;
  const LocalFile local = ReadLocal(target);

  TTransactionGuard<TIBTransaction> transaction(Transaction);
  Trace(QStringLiteral("Abrir la tabla EJECUTABLES..."));
  bool tableExists = true;
  std::optional<StoredFile> row = OpenEjecutables(*Transaction, name, tableExists);
  Trace(row ? QStringLiteral("...tabla EJECUTABLES abierto")
            : QString(QStringLiteral("...tabla EJECUTABLES *NO* abierto (o no existe el ejecutable ") + name));
  if (FromFolderOnly) row.reset();

  const Source source = SourceOf(row, SourceFolder, fileNameOnly);
  if (NeedUpdate(local, source)) {
    CheckCanReplace(TargetFolder, target, name);
    if (row) {
      CopyFromDB(*Transaction, *row, target, name, Verify);
    } else {
      const std::optional<mode_t> targetMode = FileMode(target);
      CopyFromFolder(source.folderFile, target, source.date, targetMode ? targetMode : FileMode(source.folderFile),
                     Verify);
    }
    Trace(QStringLiteral("...copiado"));
  }
  const QStringList companions =
      !SkipDependants && tableExists ? Companions(*Transaction, name, AllowedCompanions) : QStringList();
  transaction.Commit();

  for (const QString& companion : companions) {
    try {
      UpdateFileFromDB(companion, SourceFolder, TargetFolder, Transaction, FromFolderOnly, true);
    } catch (...) {
      const QString error = QStringLiteral("Error al actualizar el fichero ") + companion;
      Log(tlError, error + QStringLiteral(": ") + ExceptionMessage(std::current_exception()));
      throw Exception(error);
    }
  }
  return 0;
}

bool IsEngineFile(const QString& RelativeName) {
  static const QStringList kConfigurations{QStringLiteral("firebird.conf"), QStringLiteral("databases.conf"),
                                           QStringLiteral("plugins.conf"), QStringLiteral("fbtrace.conf"),
                                           QStringLiteral("replication.conf")};
  const QStringList parts = QString(RelativeName).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    if (part.startsWith(QLatin1String("libfbclient"), Qt::CaseInsensitive) ||
        part.compare(QLatin1String("plugins"), Qt::CaseInsensitive) == 0 ||
        part.compare(QLatin1String("intl"), Qt::CaseInsensitive) == 0 ||
        kConfigurations.contains(part, Qt::CaseInsensitive))
      return true;
  }
  return false;
}

void CopyFileChecked(const QString& Source, const QString& Target, TDateTime Date, unsigned Mode,
                     const TFileCheck& Verify) {
  CopyFromFolder(Source, Target, Date, mode_t(Mode), Verify);
}

}  // namespace ov
