// A shared object with the older entry points only (no isc_rollback_retaining and later).
#define OV_FAKE_ENTRY(name) \
  extern "C" void name() {}
// clang-format off
OV_FAKE_ENTRY(BLOB_get) OV_FAKE_ENTRY(BLOB_put) OV_FAKE_ENTRY(isc_sqlcode) OV_FAKE_ENTRY(isc_sql_interprete)
OV_FAKE_ENTRY(isc_interprete) OV_FAKE_ENTRY(fb_interpret) OV_FAKE_ENTRY(isc_vax_integer) OV_FAKE_ENTRY(isc_portable_integer)
OV_FAKE_ENTRY(isc_blob_info) OV_FAKE_ENTRY(isc_open_blob2) OV_FAKE_ENTRY(isc_close_blob) OV_FAKE_ENTRY(isc_get_segment)
OV_FAKE_ENTRY(isc_put_segment) OV_FAKE_ENTRY(isc_create_blob2) OV_FAKE_ENTRY(isc_decode_date) OV_FAKE_ENTRY(isc_encode_date)
OV_FAKE_ENTRY(isc_dsql_free_statement) OV_FAKE_ENTRY(isc_dsql_execute2) OV_FAKE_ENTRY(isc_dsql_execute) OV_FAKE_ENTRY(isc_dsql_set_cursor_name)
OV_FAKE_ENTRY(isc_dsql_fetch) OV_FAKE_ENTRY(isc_dsql_sql_info) OV_FAKE_ENTRY(isc_dsql_alloc_statement2) OV_FAKE_ENTRY(isc_dsql_prepare)
OV_FAKE_ENTRY(isc_dsql_describe_bind) OV_FAKE_ENTRY(isc_dsql_describe) OV_FAKE_ENTRY(isc_dsql_execute_immediate) OV_FAKE_ENTRY(isc_drop_database)
OV_FAKE_ENTRY(isc_detach_database) OV_FAKE_ENTRY(isc_attach_database) OV_FAKE_ENTRY(isc_database_info) OV_FAKE_ENTRY(isc_start_multiple)
OV_FAKE_ENTRY(isc_commit_transaction) OV_FAKE_ENTRY(isc_commit_retaining) OV_FAKE_ENTRY(isc_rollback_transaction) OV_FAKE_ENTRY(isc_cancel_events)
OV_FAKE_ENTRY(isc_que_events) OV_FAKE_ENTRY(isc_event_counts) OV_FAKE_ENTRY(isc_event_block) OV_FAKE_ENTRY(isc_free)
OV_FAKE_ENTRY(isc_add_user) OV_FAKE_ENTRY(isc_delete_user) OV_FAKE_ENTRY(isc_modify_user)
    // clang-format on
