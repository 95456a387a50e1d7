#include "firebird/ibintf.h"

#include <atomic>
#include <utility>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "firebird/ib.h"
#include "platform/exceptions.h"
#include "platform/folders.h"

namespace ov {

TIBClientLibrary IBClient;

TIBStatementCounts& IBStatementCounts() {
  static TIBStatementCounts counts;
  return counts;
}

namespace {

void* libraryHandle = nullptr;

// Names the stubs of the newer entry points report, in table order.
constexpr const char* kNewerNames[] = {"isc_rollback_retaining", "isc_service_attach",      "isc_service_detach",
                                       "isc_service_query",      "isc_service_start",       "isc_decode_sql_date",
                                       "isc_decode_sql_time",    "isc_decode_timestamp",    "isc_encode_sql_date",
                                       "isc_encode_sql_time",    "isc_encode_sql_timestamp"};

template <int Index, typename F>
struct Stub;
template <int Index, typename R, typename... A>
struct Stub<Index, R (*)(A...)> {
  static R Call(A...) { IBError(ibceIB60Feature, {QString::fromLatin1(kNewerNames[Index])}); }
};

void* Open(const QString& path) { return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL); }

QString ExecutableFolder() {
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() + '/';
}

// Whether root or the running user owns the path and neither group nor others may write to it.
bool IsTrusted(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return (info.st_uid == 0 || info.st_uid == ::geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A client library beside the executable, when that folder and the file are trusted; "FIREBIRD"
// then names that folder.
bool LoadBesideExecutable(void*& handle) {
  const QString folder = ExecutableFolder();
  const QStringList found = QDir(folder).entryList({QStringLiteral("libfbclient.so*")}, QDir::Files, QDir::Name);
  if (found.isEmpty() || !IsTrusted(folder) || !IsTrusted(folder + found.first())) return false;
  qputenv("FIREBIRD", QFile::encodeName(folder));
  handle = Open(folder + found.first());
  return true;
}

// The client library of the installation that "FIREBIRD" names.
bool LoadFromFirebirdFolder(void*& handle) {
  const QByteArray root = qgetenv("FIREBIRD");
  if (root.isEmpty()) return false;
  const QDir lib(QFile::decodeName(root) + QStringLiteral("/lib"));
  for (const char* name : {"libfbclient.so.2", "libfbclient.so"}) {
    if (lib.exists(QLatin1String(name))) {
      handle = Open(lib.filePath(QLatin1String(name)));
      return true;
    }
  }
  return false;
}

// A folder of the engine inside the user's private runtime folder, closed to others; empty when it
// cannot be had.
QByteArray PrivateEngineFolder(const QString& runtime, const char* name) {
  const QByteArray path = QFile::encodeName(runtime + QLatin1String(name));
  ::mkdir(path.constData(), 0700);
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
  ::chmod(path.constData(), 0700);
  return path;
}

// The embedded engine keeps its lock and temporary files in the user's private runtime folder: a
// folder in the shared temporary folder may have been made first by another local user, and the
// machine server's lock folder is open to its group only. Folders already named are kept.
void PrepareEngineFolders() {
  const QString runtime = UserRuntimeFolder();
  if (runtime.isEmpty()) return;
  for (const auto& [variable, name] : {std::pair{"FIREBIRD_LOCK", "firebird-lock"}, {"FIREBIRD_TMP", "firebird-tmp"}}) {
    if (qEnvironmentVariableIsSet(variable)) continue;
    const QByteArray folder = PrivateEngineFolder(runtime, name);
    if (!folder.isEmpty()) qputenv(variable, folder);
  }
}

// The first of the search steps that finds a file decides; a failed load there is final.
void* FindAndLoad() {
  PrepareEngineFolders();
  void* handle = nullptr;
  if (LoadBesideExecutable(handle) || LoadFromFirebirdFolder(handle)) return handle;
  handle = Open(QStringLiteral("libfbclient.so.2"));
  if (!handle) handle = Open(QStringLiteral("libfbclient.so"));
  return handle;
}

template <typename F>
void Resolve(F& pointer, const char* name) {
  pointer = reinterpret_cast<F>(GetProcAddr(name));
}

void InstallStubs() {
  IBClient.isc_rollback_retaining = Stub<0, decltype(IBClient.isc_rollback_retaining)>::Call;
  IBClient.isc_service_attach = Stub<1, decltype(IBClient.isc_service_attach)>::Call;
  IBClient.isc_service_detach = Stub<2, decltype(IBClient.isc_service_detach)>::Call;
  IBClient.isc_service_query = Stub<3, decltype(IBClient.isc_service_query)>::Call;
  IBClient.isc_service_start = Stub<4, decltype(IBClient.isc_service_start)>::Call;
  IBClient.isc_decode_sql_date = Stub<5, decltype(IBClient.isc_decode_sql_date)>::Call;
  IBClient.isc_decode_sql_time = Stub<6, decltype(IBClient.isc_decode_sql_time)>::Call;
  IBClient.isc_decode_timestamp = Stub<7, decltype(IBClient.isc_decode_timestamp)>::Call;
  IBClient.isc_encode_sql_date = Stub<8, decltype(IBClient.isc_encode_sql_date)>::Call;
  IBClient.isc_encode_sql_time = Stub<9, decltype(IBClient.isc_encode_sql_time)>::Call;
  IBClient.isc_encode_timestamp = Stub<10, decltype(IBClient.isc_encode_timestamp)>::Call;
}

void ResolveEntries() {
#define OV_IB_RESOLVE(name) Resolve(IBClient.name, #name);
  OV_IB_REQUIRED_ENTRIES(OV_IB_RESOLVE)
  if (dlsym(libraryHandle, "isc_rollback_retaining")) {
    OV_IB_NEWER_ENTRIES(OV_IB_RESOLVE)
  } else {
    InstallStubs();
  }
#undef OV_IB_RESOLVE
}

// Unloads the library at process exit.
struct LibraryRelease {
  ~LibraryRelease() { FreeIBLibrary(); }
} libraryRelease;

}  // namespace

void* GetProcAddr(const char* name) {
  void* address = libraryHandle ? dlsym(libraryHandle, name) : nullptr;
  if (!address) throw Exception(QStringLiteral("Unable to load Firebird Client Library"));
  return address;
}

namespace {

std::atomic<bool> shutdownOnSignal{true};

// The library asks before its own shutdown on a signal: a non-zero answer cancels it.
int ConfirmShutdown(const int reason, const int, void*) {
  return reason == fb_shutrsn_signal && !shutdownOnSignal ? 1 : 0;
}

}  // namespace

void SetIBShutdownOnSignal(bool Value) {
  shutdownOnSignal = Value;
  static void* registeredIn = nullptr;
  if (Value || !TryIBLoad() || registeredIn == libraryHandle) return;
  auto* callback = reinterpret_cast<decltype(&fb_shutdown_callback)>(dlsym(libraryHandle, "fb_shutdown_callback"));
  if (!callback) return;
  ISC_STATUS status[20] = {};
  callback(status, ConfirmShutdown, fb_shut_confirmation, nullptr);
  if (status[1] == 0) registeredIn = libraryHandle;
}

void LoadIBLibrary() {
  libraryHandle = FindAndLoad();
  if (!libraryHandle) return;
  try {
    ResolveEntries();
  } catch (...) {
    FreeIBLibrary();
    throw;
  }
}

bool TryIBLoad() {
  if (!libraryHandle) LoadIBLibrary();
  return libraryHandle != nullptr;
}

void CheckIBLoaded() {
  if (!TryIBLoad()) IBError(ibceLibraryNotFound);
}

void* IBLibraryHandle() {
  CheckIBLoaded();
  return libraryHandle;
}

QString IBLibraryPath() {
  CheckIBLoaded();
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(IBClient.isc_attach_database), &info) || !info.dli_fname) return {};
  return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

int ReplyClusterInteger(const QByteArray& reply, int position) {
  if (position < 0 || position + 3 > reply.size()) IBError(ibceOutputParsingError);
  const int length = IBClient.isc_vax_integer(reply.constData() + position + 1, 2);
  if (length < 1 || length > 4 || position + 3 + length > reply.size()) IBError(ibceOutputParsingError);
  return IBClient.isc_vax_integer(reply.constData() + position + 3, short(length));
}

void FreeIBLibrary() {
  if (!libraryHandle) return;
  dlclose(libraryHandle);
  libraryHandle = nullptr;
  IBClient = TIBClientLibrary{};
}

}  // namespace ov
