// A shared object that exports none of the client library's entry points.
extern "C" int ov_fake_client_marker() { return 1; }
