#pragma once
// Binding of the Firebird client library (libfbclient), loaded once per process at run time.
// Every server call of the data-access layer goes through the entry-point table IBClient.

#include <QByteArray>
#include <QString>

#include "firebird/ibheader.h"

namespace ov {

// Entry points resolved whenever a library is loaded, in resolution order; each is required.
// clang-format off
#define OV_IB_REQUIRED_ENTRIES(X)                                                                 \
  X(BLOB_get) X(BLOB_put) X(isc_sqlcode) X(isc_sql_interprete) X(isc_interprete) X(fb_interpret) \
  X(isc_vax_integer) X(isc_portable_integer) X(isc_blob_info) X(isc_open_blob2) X(isc_close_blob) \
  X(isc_get_segment) X(isc_put_segment) X(isc_create_blob2) X(isc_decode_date) X(isc_encode_date) \
  X(isc_dsql_free_statement) X(isc_dsql_execute2) X(isc_dsql_execute) X(isc_dsql_set_cursor_name) \
  X(isc_dsql_fetch) X(isc_dsql_sql_info) X(isc_dsql_alloc_statement2) X(isc_dsql_prepare)         \
  X(isc_dsql_describe_bind) X(isc_dsql_describe) X(isc_dsql_execute_immediate) X(isc_drop_database) \
  X(isc_detach_database) X(isc_attach_database) X(isc_database_info) X(isc_start_multiple)        \
  X(isc_commit_transaction) X(isc_commit_retaining) X(isc_rollback_transaction)                   \
  X(isc_cancel_events) X(isc_que_events) X(isc_event_counts) X(isc_event_block) X(isc_free)       \
  X(isc_add_user) X(isc_delete_user) X(isc_modify_user)

// Entry points of the newer API: present when isc_rollback_retaining is; otherwise each is a
// stub that raises EIBClientError code 3 naming the entry point.
#define OV_IB_NEWER_ENTRIES(X)                                                                   \
  X(isc_rollback_retaining) X(isc_service_attach) X(isc_service_detach) X(isc_service_query)     \
  X(isc_service_start) X(isc_decode_sql_date) X(isc_decode_sql_time) X(isc_decode_timestamp)     \
  X(isc_encode_sql_date) X(isc_encode_sql_time) X(isc_encode_timestamp)
// clang-format on

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The process-wide entry-point table; every pointer is null while no library is loaded.
struct TIBClientLibrary {
#define OV_IB_POINTER(name) decltype(&::name) name = nullptr;
  OV_IB_REQUIRED_ENTRIES(OV_IB_POINTER)
  OV_IB_NEWER_ENTRIES(OV_IB_POINTER)
#undef OV_IB_POINTER
};
#pragma GCC diagnostic pop

extern TIBClientLibrary IBClient;

// Finds and loads the library and resolves the entry points. Without a loadable library nothing
// happens. A loaded library that lacks a required entry point is unloaded again and the plain
// exception "Unable to load Firebird Client Library" is raised.
void LoadIBLibrary();
// Loads the library when none is loaded; true when one is loaded afterwards.
bool TryIBLoad();
// TryIBLoad, raising EIBClientError code 1 when no library could be loaded.
void CheckIBLoaded();
// The loaded library's dlopen handle (CheckIBLoaded first).
void* IBLibraryHandle();
// Full path of the loaded library file (CheckIBLoaded first).
QString IBLibraryPath();
// Unloads the library and clears the table; runs at process exit.
void FreeIBLibrary();
// Whether SIGTERM and SIGINT shut the library down on its own (its default, from the first
// attach on: its connections closed under the program, which may still be using them). A
// program that ends itself on those signals turns it off; the library is loaded for it.
void SetIBShutdownOnSignal(bool Value);
// Address of an entry point of the loaded library; raises "Unable to load Firebird Client
// Library" when it is missing.
void* GetProcAddr(const char* name);

// The integer of the info cluster at position of a server reply: an item byte, a 2-byte
// length, then that many value bytes. A cluster that does not fit in the reply, or a length
// other than 1 to 4, raises "Output parsing error".
int ReplyClusterInteger(const QByteArray& reply, int position);

// The statements this process prepared and executed through the binding, each a round trip to
// the server; a bench reads them before and after an action.
struct TIBStatementCounts {
  quint64 Prepared = 0;
  quint64 Executed = 0;
};
// The running totals (main thread; the datasets run there).
TIBStatementCounts& IBStatementCounts();

}  // namespace ov
