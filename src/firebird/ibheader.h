#pragma once
// Declarations of the Firebird client API: the installed ibase.h gives the types, structs,
// constants and sizes; this header adds what the data-access layer needs on top of it.

#include <ibase.h>

#include <cstddef>

namespace ov {

// Byte size of an SQL descriptor area holding n variables.
constexpr std::size_t XSQLDALength(int n) { return XSQLDA_LENGTH(n); }

// One entry of the vector that isc_start_multiple takes: a database and the
// transaction parameter block to use on it.
struct ISC_TEB {
  isc_db_handle* db_handle;
  int tpb_length;
  const ISC_SCHAR* tpb;
};

}  // namespace ov
