/*
 * Sends one info item at a time to the attached database and parses the reply. Ask fills a
 * zero-filled buffer of the given size and raises the server's error on a failed call. NumericItem
 * and DBSQLDialect read the first reply cluster as an integer. UserNames walks the repeated
 * user-name clusters into the list the object keeps.
 */
#include "firebird/ibdatabaseinfo.h"

#include "firebird/ibintf.h"

namespace ov {

// The comma operator runs CheckIBLoaded before the base class is built, so no component is made
// without a client library.
TIBDatabaseInfo::TIBDatabaseInfo(ComponentCore* owner) : TComponent((CheckIBLoaded(), owner)) {}

QByteArray TIBDatabaseInfo::Ask(unsigned char item, int bufferSize) {
  if (!database_) IBError(ibceDatabaseNotAssigned);
  QByteArray reply(bufferSize, '\0');
  const char request = char(item);
  if (IBClient.isc_database_info(StatusVector(), database_->HandleAddress(), 1, &request, short(bufferSize),
                                 reply.data()) > 0)
    IBDataBaseError();
  return reply;
}

int TIBDatabaseInfo::NumericItem(unsigned char item) {
  const QByteArray reply = Ask(item, 512);
  if (static_cast<unsigned char>(reply[0]) != item) IBError(ibceOutputParsingError);
  return ReplyClusterInteger(reply, 0);
}

int TIBDatabaseInfo::PageSize() { return NumericItem(isc_info_page_size); }

int TIBDatabaseInfo::Allocation() { return NumericItem(isc_info_allocation); }

int TIBDatabaseInfo::DBSQLDialect() {
  const QByteArray reply = Ask(isc_info_db_sql_dialect, 512);
  return static_cast<unsigned char>(reply[0]) == isc_info_db_sql_dialect ? ReplyClusterInteger(reply, 0) : 1;
}

TStringList& TIBDatabaseInfo::UserNames() {
  const QByteArray reply = Ask(isc_info_user_names, 20480);
  userNames_.Clear();
  int position = 0;
  while (position < reply.size() && static_cast<unsigned char>(reply[position]) == isc_info_user_names) {
    // Each cluster is the item byte, a 2-byte length, a 1-byte name length, then the name. For a
    // 3-byte name at position 0, the name length sits at 3, the name at 4 to 6, and the next
    // cluster starts at 7.
    position += 3;
    if (position >= reply.size()) IBError(ibceOutputParsingError);
    const int length = static_cast<unsigned char>(reply[position++]);
    if (position + length > reply.size()) IBError(ibceOutputParsingError);
    userNames_.Add(QString::fromUtf8(reply.constData() + position, length));
    position += length;
  }
  // Whatever follows the last user cluster must be isc_info_end; anything else, or a reply that
  // stops there, raises a parsing error.
  if (position >= reply.size() || reply[position] != char(isc_info_end)) IBError(ibceOutputParsingError);
  return userNames_;
}

}  // namespace ov
