/*
 * Tests the UDP command listener and its helpers: parsing a text into an uppercase name and
 * semicolon-separated parameters, building and matching the allow list of senders, escaping text
 * for the trace, and limiting datagrams per sender per second. The listener receives on a thread
 * of its own and hands each accepted command to the main thread. The hand-over runs only when the
 * test calls CheckSynchronize, so every wait goes through ServeUntil or ServeUntilOrFor. The
 * fixture records what the callback saw in Seen, captures trace lines through TraceCapture, and
 * stops the listener in TearDown. The destroy callback clears listener_, which is how tests see
 * that the listener ended.
 */
#include "foundation/vetraudplistener.h"

#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "platform/threads.h"
#include "test_udp_trace.h"

#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using ov::TVetraCommand;
using ov::TVetraUDPListener;

// The name is uppercased only in its ASCII letters ("año" gives "AñO"). Only the first ':' splits
// the name off. Parameters split on ';' keep spaces and empty fields, and one trailing ';' is
// dropped, though "RA:;" still gives one empty parameter. Text() keeps the input as given. One
// object is reused, so each Parse must clear what the previous one left.
TEST(VetraCommandTest, ParsesNameAndParameters) {
  struct Case {
    const char* text;
    const char* name;
    QStringList params;
  };
  const Case cases[] = {
      {"print", "PRINT", {}},
      {"ra:1;2", "RA", {"1", "2"}},
      {"RA:1;2;", "RA", {"1", "2"}},
      {"RA:1;", "RA", {"1"}},
      {"RA:;", "RA", {""}},
      {"RA:1;2;3", "RA", {"1", "2", "3"}},
      {"X:a;;b", "X", {"a", "", "b"}},
      {"X:;a", "X", {"", "a"}},
      {"X:", "X", {}},
      {"RA: 1;2", "RA", {" 1", "2"}},
      {"A:b:c", "A", {"b:c"}},
      {"", "", {}},
      {":x", "", {"x"}},
      {"año:Ñu;é", "AñO", {"Ñu", "é"}},
  };
  TVetraCommand command;
  for (const Case& c : cases) {
    command.Parse(QString::fromUtf8(c.text));
    EXPECT_EQ(command.Text(), QString::fromUtf8(c.text));
    EXPECT_EQ(command.Name(), QString::fromUtf8(c.name)) << c.text;
    EXPECT_EQ(command.Params(), c.params) << c.text;
  }
  command.Clear();
  EXPECT_TRUE(command.Text().isEmpty() && command.Name().isEmpty() && command.Params().isEmpty());
}

TEST(VetraCommandTest, SplitsAHugeRunOfSemicolonsInOnePass) {
  TVetraCommand command;
  // 65000 semicolons give 65000 empty parameters plus "end", 65001 in all.
  command.Parse(QStringLiteral("X:") + QString(65000, QLatin1Char(';')) + QStringLiteral("end"));
  ASSERT_EQ(command.Params().size(), 65001);
  EXPECT_EQ(command.Params().last(), QStringLiteral("end"));
}

// By default only this machine may send; a setting adds other networks.
TEST(SenderAllowListTest, DefaultAcceptsLoopbackOnlyAndTheSettingAddsNetworks) {
  struct Case {
    const char* address;
    bool byDefault;
    bool withSetting;
  };
  // The default allows the whole 127/8 loopback range, ::1 and the IPv4-mapped loopback. The
  // setting adds networks on top of loopback, and IPv4-mapped IPv6 addresses are matched against
  // IPv4 networks. Link-local, unspecified, broadcast and public addresses stay out.
  const Case cases[] = {
      {"127.0.0.1", true, true},         {"127.255.0.9", true, true},   {"::1", true, true},
      {"::ffff:127.0.0.1", true, true},  {"192.168.1.20", false, true}, {"192.168.2.20", false, false},
      {"10.1.2.3", false, true},         {"172.16.0.1", false, false},  {"169.254.7.7", false, false},
      {"fe80::1", false, false},         {"fd12:3456::1", false, true}, {"::ffff:10.9.9.9", false, true},
      {"192.0.2.7", false, true},        {"8.8.8.8", false, false},     {"0.0.0.0", false, false},
      {"255.255.255.255", false, false}, {"2001:db8::1", false, false}, {"::", false, false},
  };
  const ov::TSenderAllowList byDefault = ov::DefaultSenderAllowList();
  // Created before the setting is parsed, so the warnings for skipped entries are captured.
  ov::testing::TraceCapture trace;
  const ov::TSenderAllowList withSetting =
      ov::SenderAllowList(QStringLiteral(" 192.168.1.0/24; 10.0.0.0/8,fd00::/8 bogus 300.1.1.1/8 192.0.2.7 "));
  for (const Case& c : cases) {
    const QHostAddress address(QString::fromUtf8(c.address));
    EXPECT_EQ(ov::IsAllowedSender(address, byDefault), c.byDefault) << c.address;
    EXPECT_EQ(ov::IsAllowedSender(address, withSetting), c.withSetting) << c.address;
  }
  EXPECT_TRUE(trace.Contains(QStringLiteral("UDP: not a network in OVANTA_UDP_NETWORKS, left out: bogus")));
  EXPECT_TRUE(trace.Contains(QStringLiteral("UDP: not a network in OVANTA_UDP_NETWORKS, left out: 300.1.1.1/8")));
  EXPECT_FALSE(ov::IsAllowedSender(QHostAddress(), byDefault));
  // An empty list rejects even loopback, so loopback comes from the default list and not from
  // IsAllowedSender.
  EXPECT_FALSE(ov::IsAllowedSender(QHostAddress::LocalHost, {}));
  // DefaultSenderAllowList reads the variable at call time. Unsetting it afterwards gives the
  // other tests the plain default.
  qputenv("OVANTA_UDP_NETWORKS", "192.168.1.0/24");
  EXPECT_TRUE(ov::IsAllowedSender(QHostAddress(QStringLiteral("192.168.1.9")), ov::DefaultSenderAllowList()));
  qunsetenv("OVANTA_UDP_NETWORKS");
}

TEST(EscapeForTraceTest, KeepsEveryTextOnOneUnambiguousLine) {
  struct Case {
    QString text;
    const char* escaped;
  };
  const Case cases[] = {
      {QStringLiteral("RA:1;2"), "RA:1;2"},
      {QStringLiteral("a\r\nb\tc"), "a\\r\\nb\\tc"},
      {QStringLiteral("back\\slash"), "back\\\\slash"},
      {QString(QChar(0)) + QChar(0x1b) + QChar(0x7f) + QChar(0x85), "\\x00\\x1b\\x7f\\x85"},
      {QString(QChar(0x2028)) + QChar(0x2029), "\\u2028\\u2029"},
      {QStringLiteral("ab") + QChar(0x202E) + QStringLiteral("cd") + QChar(0x202C), "ab\\u202ecd\\u202c"},
      {QString(QChar(0x202A)) + QChar(0x202B) + QChar(0x202D) + QChar(0x2066) + QChar(0x2067) + QChar(0x2068) +
           QChar(0x2069),
       "\\u202a\\u202b\\u202d\\u2066\\u2067\\u2068\\u2069"},
      {QString(QChar(0x2029)) + QChar(0x202F) + QChar(0x2065) + QChar(0x206A), "\\u2029\u202f\u2065\u206a"},
      {QStringLiteral("Nº ñ €"), "Nº ñ €"},
  };
  for (const Case& c : cases) EXPECT_EQ(ov::EscapeForTrace(c.text), QString::fromUtf8(c.escaped));
}

// Serves hand-overs on the main thread until done() or about ten seconds passed.
bool ServeUntil(const std::function<bool()>& done) {
  // At most 200 rounds of 50 ms. Returning done() again tells the caller whether the wait ended by
  // success or by timeout.
  for (int i = 0; i < 200 && !done(); ++i) ov::CheckSynchronize(50);
  return done();
}

int FreeUdpPort() {
  QUdpSocket probe;
  // Port 0 lets the system choose a free port. The probe closes at the end of the scope, leaving
  // that port free, and -1 is returned when the bind fails.
  if (!probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress)) return -1;
  return probe.localPort();
}

// What the callbacks saw; outlives the listener and its owner.
struct Seen {
  std::vector<QString> texts;
  std::vector<QStringList> params;
  // Cleared for good the first time any callback runs off the main thread.
  bool allOnMainThread = true;
  // Counts calls of the destroy callback, so a second call would show.
  int destroyed = 0;
};

class UdpListenerTest : public ::testing::Test {
 protected:
  void TearDown() override { TVetraUDPListener::Stop(listener_); }

  // Starts a listener whose commands are recorded (after extra(), when given).
  void StartListener(int port, ov::TSenderAllowList allow = ov::DefaultSenderAllowList(),
                     std::function<void(const TVetraCommand&)> extra = {}) {
    // Kept for Send and for restarting a listener on the same port.
    port_ = port;
    listener_ = new TVetraUDPListener(
        port,
        [this](TVetraUDPListener*) {
          // Clearing listener_ here is how tests and TearDown learn that the listener has ended.
          ++seen_.destroyed;
          listener_ = nullptr;
        },
        [this, extra] {
          // Command() holds the command being handed over. extra runs before the recording, so a
          // command whose extra throws is not recorded.
          const TVetraCommand& command = listener_->Command();
          seen_.allOnMainThread = seen_.allOnMainThread && ov::IsMainThread();
          if (extra) extra(command);
          seen_.texts.push_back(command.Text());
          seen_.params.push_back(command.Params());
        },
        std::move(allow));
  }

  void Send(const QByteArray& datagram, QUdpSocket* from = nullptr) {
    // Goes to loopback on the listener's port, from sender_ unless another socket is given.
    ASSERT_NE((from ? *from : sender_).writeDatagram(datagram, QHostAddress::LocalHost, quint16(port_)), -1);
  }
  bool Received(const QString& text) const {
    return std::find(seen_.texts.begin(), seen_.texts.end(), text) != seen_.texts.end();
  }
  // Sends text until it has been handed over (the first datagrams may come before the bind).
  bool SendUntilReceived(const QByteArray& text) {
    // Up to 100 tries of 100 ms each. The text may be recorded more than once, which later tests
    // allow for.
    for (int i = 0; i < 100 && !Received(QString::fromUtf8(text)); ++i) {
      Send(text);
      ServeUntilOrFor([&] { return Received(QString::fromUtf8(text)); }, 100);
    }
    return Received(QString::fromUtf8(text));
  }
  static void ServeUntilOrFor(const std::function<bool()>& done, int ms) {
    // ms is an upper bound in steps of 10 ms; with done always false it simply serves for ms.
    for (int waited = 0; waited < ms && !done(); waited += 10) ov::CheckSynchronize(10);
  }

  ov::testing::TraceCapture trace_;
  QUdpSocket sender_;
  TVetraUDPListener* listener_ = nullptr;
  int port_ = -1;
  Seen seen_;
};

TEST_F(UdpListenerTest, HandsParsedCommandsToTheMainThreadAndDropsMalformedRA) {
  StartListener(FreeUdpPort());
  ASSERT_TRUE(SendUntilReceived("HELLO"));
  // RA needs exactly two parameters: the first four texts are logged as errors and never handed
  // over. "RA:TPV_TICKETS;12;" loses its trailing ';' and passes with two.
  for (const char* text : {"RA", "RA:1;", "RA:;", "RA:1;2;3", "print", "RA:TPV_TICKETS;12;", "X:a;;b", "END"})
    Send(text);
  ASSERT_TRUE(ServeUntil([&] { return Received(QStringLiteral("END")); }));
  // HELLO may have been recorded several times, so the last four entries are taken rather than
  // fixed positions.
  const std::vector<QString> after(seen_.texts.begin() + (seen_.texts.size() - 4), seen_.texts.end());
  EXPECT_EQ(after, (std::vector<QString>{"print", "RA:TPV_TICKETS;12;", "X:a;;b", "END"}));
  // size - 3 is the second of the last four, the RA command.
  EXPECT_EQ(seen_.params[seen_.params.size() - 3], (QStringList{"TPV_TICKETS", "12"}));
  EXPECT_FALSE(Received(QStringLiteral("RA:1;")) || Received(QStringLiteral("RA")));
  EXPECT_TRUE(seen_.allOnMainThread);
  for (const char* text : {"RA", "RA:1;", "RA:;", "RA:1;2;3"})
    EXPECT_TRUE(trace_.Contains(
        QStringLiteral("(error  ): UDP/127.0.0.1: Recibido %1 - Nº de parámetros erróneo.").arg(QLatin1String(text))))
        << text;
}

TEST_F(UdpListenerTest, AnErrorOfTheCallbackIsLoggedAndTheListenerGoesOn) {
  StartListener(FreeUdpPort(), ov::DefaultSenderAllowList(), [](const TVetraCommand& command) {
    // The message carries CR LF. In the trace they must appear escaped, so "forged line" stays
    // inside the error line.
    if (command.Name() == QLatin1String("FAIL")) throw ov::Exception(QStringLiteral("falla\r\nforged line"));
  });
  ASSERT_TRUE(SendUntilReceived("HELLO"));
  Send("FAIL");
  ASSERT_TRUE(SendUntilReceived("AFTER"));
  EXPECT_TRUE(trace_.Contains(QStringLiteral("(error  ): UDP/127.0.0.1: falla\\r\\nforged line")));
  for (const QString& line : trace_.Lines())
    EXPECT_FALSE(line.startsWith(QStringLiteral("forged"))) << line.toStdString();
}

TEST_F(UdpListenerTest, DatagramTextCannotForgeTraceLines) {
  StartListener(FreeUdpPort());
  ASSERT_TRUE(SendUntilReceived("HELLO"));
  // The CR LF inside the datagram is escaped in the "Recibido" line, so no trace line can start
  // with the injected stamp.
  Send("RA:x\r\n2026/01/01 00:00:00.000 (error  ): forged");
  ASSERT_TRUE(ServeUntil([&] { return trace_.Contains(QStringLiteral("Recibido RA:x\\r\\n2026")); }));
  for (const QString& line : trace_.Lines())
    EXPECT_FALSE(line.startsWith(QStringLiteral("2026/01/01"))) << line.toStdString();
}

TEST_F(UdpListenerTest, DropsDatagramsFromSendersOutsideTheAllowList) {
  // Loopback is outside this list. Since the list is not loopback only, the listener binds every
  // local address, so the datagrams arrive and are dropped with a warning.
  StartListener(FreeUdpPort(), {QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8"))});
  const QString blocked =
      QStringLiteral("(warning): UDP/127.0.0.1: sender outside the allowed networks, datagram dropped");
  // The send is repeated because the first datagrams may arrive before the bind.
  for (int i = 0; i < 100 && !trace_.Contains(blocked); ++i) {
    Send("PRINT");
    ServeUntilOrFor([&] { return trace_.Contains(blocked); }, 100);
  }
  EXPECT_TRUE(trace_.Contains(blocked));
  EXPECT_TRUE(seen_.texts.empty());
}

TEST_F(UdpListenerTest, StopWaitsForTheListenerAndDropsCommandsHandedOverAfterTheRequest) {
  StartListener(FreeUdpPort());
  ASSERT_TRUE(SendUntilReceived("HELLO"));
  Send("LATE");
  QThread::msleep(200);  // without serving: the listener is likely waiting to hand LATE over
  // Stop waits for the listener's thread and calls the destroy callback once. The pending
  // hand-over of LATE is dropped instead of run, and the port is released.
  TVetraUDPListener::Stop(listener_);
  EXPECT_EQ(listener_, nullptr);
  EXPECT_EQ(seen_.destroyed, 1);
  EXPECT_FALSE(Received(QStringLiteral("LATE")));
  EXPECT_TRUE(trace_.Contains(QStringLiteral("***** Listener finished *****")));
  EXPECT_TRUE(trace_.Contains(QStringLiteral("...Listener destroyed")));
  // The port is free again for a new listener.
  StartListener(port_);
  EXPECT_TRUE(SendUntilReceived("AGAIN"));
}

TEST_F(UdpListenerTest, NothingRunsOnAReleasedOwner) {
  // An owner in the manner of a data module: it stops its listener when released.
  struct Owner {
    // The destroy callback clears listener, and the command callback reads through it.
    explicit Owner(int port, std::shared_ptr<int> lateCalls) : late(std::move(lateCalls)) {
      listener = new TVetraUDPListener(
          port, [this](TVetraUDPListener*) { listener = nullptr; },
          [this] { commands.push_back(listener->Command().Text()); });
    }
    ~Owner() {
      TVetraUDPListener::Stop(listener);
      *late = listener ? 1 : 0;
    }
    TVetraUDPListener* listener;
    std::vector<QString> commands;
    std::shared_ptr<int> late;
  };
  const int port = FreeUdpPort();
  auto late = std::make_shared<int>(-1);
  auto owner = std::make_unique<Owner>(port, late);
  port_ = port;
  for (int i = 0; i < 100 && owner->commands.empty(); ++i) {
    Send("PING");
    ServeUntilOrFor([&] { return !owner->commands.empty(); }, 100);
  }
  ASSERT_FALSE(owner->commands.empty());
  // Twenty datagrams are left in flight, so that hand-overs may be pending when the owner is
  // released.
  for (int i = 0; i < 20; ++i) Send("MORE");
  owner.reset();
  EXPECT_EQ(*late, 0);
  // Serving after the reset would run any hand-over that still pointed at the freed Owner.
  ServeUntilOrFor([] { return false; }, 300);  // nothing left that could call back
  EXPECT_TRUE(FreeUdpPort() > 0);
}

TEST_F(UdpListenerTest, ASecondListenerOnTheSamePortEndsWithABindError) {
  StartListener(FreeUdpPort());
  ASSERT_TRUE(SendUntilReceived("HELLO"));
  int secondDestroyed = 0;
  // The pointer is not kept: the listener fails to bind the port the first one holds, logs the
  // exception and ends itself, calling its destroy callback.
  new TVetraUDPListener(
      port_, [&](TVetraUDPListener*) { ++secondDestroyed; }, [] {});
  ASSERT_TRUE(ServeUntil([&] { return secondDestroyed == 1; }));
  EXPECT_TRUE(trace_.Contains(QStringLiteral(": Exception: Bind error (")));
  // The first listener keeps receiving.
  EXPECT_TRUE(SendUntilReceived("STILL"));
}

// The local IPv4 address a UDP socket of this process is bound to on port, as the kernel lists it
// (/proc/net/udp: "0100007F:PORT" for 127.0.0.1); empty when no socket is bound there.
QString BoundAddress(int port) {
  QFile udp(QStringLiteral("/proc/net/udp"));
  // The file exists only on Linux; anywhere else the result is empty.
  if (!udp.open(QIODevice::ReadOnly)) return QString();
  // The port as four uppercase hex digits after ':', e.g. port 5000 gives ":1388".
  const QString suffix = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
  for (const QByteArray& line : udp.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // Field 1 is the local address. The header line's field never ends in the suffix, and the
    // first match wins.
    if (fields.size() > 1 && QString::fromLatin1(fields[1]).endsWith(suffix)) {
      bool ok = false;
      const quint32 raw = fields[1].left(8).toUInt(&ok, 16);
      // "0100007F" parses to 0x0100007F, and on a little-endian host qFromBigEndian swaps it to
      // 0x7F000001, which reads as 127.0.0.1.
      return ok ? QHostAddress(qFromBigEndian(raw)).toString() : QString();
    }
  }
  return QString();
}

// Only loopback allowed: the listener is not reachable from the network at all; any other
// network in the list opens every local IPv4 address.
TEST_F(UdpListenerTest, BindsLoopbackWhenOnlyLoopbackMaySend) {
  struct Case {
    QString networks;
    QString address;
  };
  // Loopback is bound only if every allowed network lies inside it, as /16, a single 127 host and
  // ::1 do. A /4 covers more than loopback, and any other IPv6 network opens all IPv4 addresses.
  const Case cases[] = {
      {QString(), QStringLiteral("127.0.0.1")},
      {QStringLiteral("127.0.0.0/16;127.1.2.3"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("::1"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("192.168.1.0/24"), QStringLiteral("0.0.0.0")},
      {QStringLiteral("127.0.0.0/4"), QStringLiteral("0.0.0.0")},
      {QStringLiteral("fd00::/8"), QStringLiteral("0.0.0.0")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ov::ListenAddress(ov::SenderAllowList(c.networks)).toString(), c.address) << c.networks.toStdString();
  }
  StartListener(FreeUdpPort());
  ASSERT_TRUE(SendUntilReceived("HELLO"));
  EXPECT_EQ(BoundAddress(port_), QStringLiteral("127.0.0.1"));
  // Stops the loopback listener before a second one is started on a new port.
  TVetraUDPListener::Stop(listener_);
  StartListener(FreeUdpPort(), ov::SenderAllowList(QStringLiteral("10.0.0.0/8")));
  ASSERT_TRUE(SendUntilReceived("AGAIN"));
  EXPECT_EQ(BoundAddress(port_), QStringLiteral("0.0.0.0"));
}

// A flood from one sender is cut to its datagrams per second; the first drop is logged, and
// the sender is heard again in the next second.
TEST_F(UdpListenerTest, AFloodFromOneSenderIsCut) {
  StartListener(FreeUdpPort());
  ASSERT_TRUE(SendUntilReceived("HELLO"));
  // Waiting 1.1 s makes sure HELLO's second has passed, so counting starts from zero.
  ServeUntilOrFor([] { return false; }, 1100);  // a new second for this sender
  const size_t before = seen_.texts.size();
  for (int batch = 0; batch < 4; ++batch) {
    // Four batches of 25 give 100 FLOOD datagrams, more than a sender may send in one second.
    for (int i = 0; i < 25; ++i) Send("FLOOD");
    ServeUntilOrFor([] { return false; }, 20);
  }
  // Until the listener has read everything: no hand-over for half a second.
  for (size_t count = 0; count != seen_.texts.size();) {
    count = seen_.texts.size();
    ServeUntilOrFor([] { return false; }, 500);
  }
  const QString cut =
      QStringLiteral("(warning): UDP/127.0.0.1: too many datagrams, dropped for the rest of the second");
  EXPECT_TRUE(trace_.Contains(cut));
  // Fewer than 100 hand-overs shows that part of the flood was dropped.
  EXPECT_LT(seen_.texts.size() - before, size_t(100));
  ServeUntilOrFor([] { return false; }, 1100);
  EXPECT_TRUE(SendUntilReceived("AFTER"));
}

TEST(SenderRateLimitTest, CountsEachSenderPerSecond) {
  using ov::TSenderRateLimit;
  TSenderRateLimit limit;
  const QHostAddress a(QStringLiteral("127.0.0.1")), b(QStringLiteral("::1"));
  // Check takes the sender and a time in milliseconds. The first kMaxPerSecond calls within
  // 5000..5999 are accepted, the next returns DropFirst once, and later ones Drop. Another sender
  // has its own count, and 6000 starts a new second.
  for (int i = 0; i < TSenderRateLimit::kMaxPerSecond; ++i)
    EXPECT_EQ(limit.Check(a, 5000 + i), TSenderRateLimit::Accept);
  EXPECT_EQ(limit.Check(a, 5100), TSenderRateLimit::DropFirst);
  EXPECT_EQ(limit.Check(a, 5200), TSenderRateLimit::Drop);
  EXPECT_EQ(limit.Check(b, 5300), TSenderRateLimit::Accept);
  EXPECT_EQ(limit.Check(a, 5999), TSenderRateLimit::Drop);
  EXPECT_EQ(limit.Check(a, 6000), TSenderRateLimit::Accept);
  // Many senders are remembered only while their second lasts.
  for (int i = 0; i < 10000; ++i)
    EXPECT_EQ(limit.Check(QHostAddress(quint32(0x0A000000 + i)), 7000 + i / 10), TSenderRateLimit::Accept) << i;
  // kMaxPerSecond - 1 calls here plus the next one make exactly kMaxPerSecond accepts at 8000, so
  // the following call is the first drop. The count left from 6000 does not carry over.
  for (int i = 1; i < TSenderRateLimit::kMaxPerSecond; ++i) limit.Check(a, 8000);
  EXPECT_EQ(limit.Check(a, 8000), TSenderRateLimit::Accept);
  EXPECT_EQ(limit.Check(a, 8000), TSenderRateLimit::DropFirst);
}

TEST_F(UdpListenerTest, SurvivesThousandsOfRandomAndMalformedDatagrams) {
  bool wellFormed = true;
  int handedOver = 0;
  // The name must be the uppercased text before the first ':', and a handed-over RA must have
  // exactly two parameters.
  StartListener(FreeUdpPort(), ov::DefaultSenderAllowList(), [&](const TVetraCommand& command) {
    const QString name = command.Text().section(QLatin1Char(':'), 0, 0);
    wellFormed = wellFormed && command.Name() == ov::UpperCase(name) &&
                 (command.Name() != QLatin1String("RA") || command.Params().size() == 2);
    ++handedOver;
  });
  ASSERT_TRUE(SendUntilReceived("HELLO"));
  ServeUntilOrFor([] { return false; }, 100);  // a repeated HELLO still in flight
  // Reset after HELLO so that only fuzz datagrams are counted.
  handedOver = 0;
  // Every datagram is either handed over or logged as a malformed RA.
  const auto handled = [&] {
    // Each datagram ends in exactly one of two ways, a hand-over or a malformed-RA error line, so
    // this total must reach sent.
    return handedOver + trace_.Lines().filter(QStringLiteral("Nº de parámetros erróneo.")).size();
  };
  // A fixed seed makes every run send the same datagrams.
  std::mt19937 random(20261214);
  static const char kAlphabet[] = "RAra:;;:\0\xff\xfe\xc3\xa9\xc3\r\n\\X";
  // Taking the length from sizeof keeps every byte of the literal except its terminator, even past
  // any zero byte.
  const QByteArray alphabet(kAlphabet, sizeof(kAlphabet) - 1);
  int sent = 0;
  for (int batch = 0; batch < 150; ++batch) {
    // In batches, so that the socket's receive buffer never overflows, each from its own
    // loopback address, so that none exceeds a sender's datagrams per second.
    QUdpSocket from;
    ASSERT_TRUE(from.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(batch + 2)), 0));
    for (int i = 0; i < ov::TSenderRateLimit::kMaxPerSecond; ++i, ++sent) {
      // Every 500th datagram has 65507 bytes, the largest UDP payload over IPv4. Every 97th is
      // empty, unless it is also a 500th (sent 0 is large). The rest are under 300 bytes.
      const int size = sent % 500 == 0 ? 65507 : sent % 97 == 0 ? 0 : int(random() % 300);
      QByteArray datagram(size, '\0');
      // Every third datagram is fully random bytes; the rest are drawn from the alphabet.
      for (char& c : datagram) c = sent % 3 == 0 ? char(random()) : alphabet[random() % alphabet.size()];
      // Every seventh non-empty datagram starts with "RA:", so the parameter check on RA is
      // exercised often.
      if (sent % 7 == 0 && size > 0) datagram.replace(0, qMin(3, size), "RA:");
      Send(datagram, &from);
    }
    // Up to 5 s per batch, until every datagram sent so far is accounted for.
    ServeUntilOrFor([&] { return handled() >= sent; }, 5000);
  }
  EXPECT_EQ(handled(), sent);
  EXPECT_TRUE(wellFormed);
  ASSERT_TRUE(SendUntilReceived("END"));
  // The listener never ended, and no exception reached the trace.
  EXPECT_EQ(seen_.destroyed, 0);
  EXPECT_FALSE(trace_.Contains(QStringLiteral("Exception:")));
}

}  // namespace
