#include "core/history/history_store.h"

#include <libpq-fe.h>

#include <QSqlDriver>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <atomic>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fleet/order_state.h"

namespace m84 {

namespace {

const QString kTable = QStringLiteral("pager_history");
const QString kFileName = QStringLiteral("history.sqlite");
// PostgreSQL has no user_version: a one-row table holds the schema's version there.
const QString kVersionTable = QStringLiteral("history_schema");
// Serialises migrations of programs that open a new PostgreSQL store at the same moment.
constexpr qint64 kMigrationLockKey = 0x4D3834;  // "M84"
// libpq waits for an unreachable server as long as the system does, unless told.
constexpr int kConnectTimeoutSeconds = 5;

// SQLite's primary result codes for a file that is not (or no longer) a database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

enum class Dialect { SQLite, PostgreSql };

// ---- the table, one row per column ----

QVariant NullInt() { return QVariant(QMetaType::fromType<qlonglong>()); }
QVariant NullBytes() { return QVariant(QMetaType::fromType<QByteArray>()); }
// Qt SQL binds a null QString as NULL; the text columns hold "" instead.
QVariant Text(const QString& text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }
template <typename T>
QVariant Optional(const std::optional<T>& value) {
  return value ? QVariant(qlonglong(*value)) : NullInt();
}
template <typename T>
std::optional<T> OptionalOf(const QVariant& value) {
  if (value.isNull()) return std::nullopt;
  return T(value.toLongLong());
}

QByteArray BytesOf(const uint8_t* data, int size) { return QByteArray(reinterpret_cast<const char*>(data), size); }

// How a record's fields map to the table's columns as the schema now stands. The schema itself
// is made by the steps below, never from this table: a column added here needs a step.
struct Column {
  const char* name;
  bool image;  // left out of listings
  QVariant (*get)(const HistoryRecord&);
  void (*set)(HistoryRecord&, const QVariant&);
};

template <int Row>
QVariant GetCapcode(const HistoryRecord& r) {
  return Optional(r.capcodes[Row]);
}
template <int Row>
void SetCapcode(HistoryRecord& r, const QVariant& v) {
  r.capcodes[Row] = OptionalOf<int>(v);
}
#define M84_CAPCODE_COLUMN(n) \
  { "capcode" #n, false, GetCapcode<n - 1>, SetCapcode<n - 1> }

void SetImage(HistoryRecord& r, const QVariant& v) {
  const QByteArray bytes = v.toByteArray();
  if (v.isNull() || bytes.size() != kImageSize) return;
  if (!r.data) r.data = PagerData();
  std::copy(bytes.begin(), bytes.end(), r.data->image.data());
}
void SetSelection(HistoryRecord& r, const QVariant& v) {
  const QByteArray bytes = v.toByteArray();
  if (!r.data || bytes.size() != kSelectionSize) return;
  std::copy(bytes.begin(), bytes.end(), r.data->selection.data());
}

const Column kColumns[] = {
    {"id", false, [](const HistoryRecord& r) { return QVariant(r.id); },
     [](HistoryRecord& r, const QVariant& v) { r.id = v.toLongLong(); }},
    // ISO 8601 in UTC with milliseconds: fixed width, so text order is time order.
    {"time_utc", false, [](const HistoryRecord& r) { return QVariant(r.time.toUTC().toString(Qt::ISODateWithMs)); },
     [](HistoryRecord& r, const QVariant& v) {
       r.time = QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toUTC();
     }},
    {"user_name", false, [](const HistoryRecord& r) { return Text(r.user); },
     [](HistoryRecord& r, const QVariant& v) { r.user = v.toString(); }},
    {"host_name", false, [](const HistoryRecord& r) { return Text(r.host); },
     [](HistoryRecord& r, const QVariant& v) { r.host = v.toString(); }},
    {"source", false, [](const HistoryRecord& r) { return Text(r.source); },
     [](HistoryRecord& r, const QVariant& v) { r.source = v.toString(); }},
    {"operation", false, [](const HistoryRecord& r) { return Text(r.operation); },
     [](HistoryRecord& r, const QVariant& v) { r.operation = v.toString(); }},
    {"outcome", false, [](const HistoryRecord& r) { return Text(r.outcome); },
     [](HistoryRecord& r, const QVariant& v) { r.outcome = v.toString(); }},
    {"status", false, [](const HistoryRecord& r) { return Text(r.status); },
     [](HistoryRecord& r, const QVariant& v) { r.status = v.toString(); }},
    {"exit_code", false, [](const HistoryRecord& r) { return Optional(r.exitCode); },
     [](HistoryRecord& r, const QVariant& v) { r.exitCode = OptionalOf<int>(v); }},
    {"detail", false, [](const HistoryRecord& r) { return Text(r.detail); },
     [](HistoryRecord& r, const QVariant& v) { r.detail = v.toString(); }},
    {"serial", false, [](const HistoryRecord& r) { return Text(r.serial); },
     [](HistoryRecord& r, const QVariant& v) { r.serial = v.toString(); }},
    M84_CAPCODE_COLUMN(1),
    M84_CAPCODE_COLUMN(2),
    M84_CAPCODE_COLUMN(3),
    M84_CAPCODE_COLUMN(4),
    M84_CAPCODE_COLUMN(5),
    M84_CAPCODE_COLUMN(6),
    M84_CAPCODE_COLUMN(7),
    M84_CAPCODE_COLUMN(8),
    {"frequency_hz", false, [](const HistoryRecord& r) { return Optional(r.frequencyHz); },
     [](HistoryRecord& r, const QVariant& v) { r.frequencyHz = OptionalOf<qint64>(v); }},
    {"port", false, [](const HistoryRecord& r) { return Text(r.port); },
     [](HistoryRecord& r, const QVariant& v) { r.port = v.toString(); }},
    {"file", false, [](const HistoryRecord& r) { return Text(r.file); },
     [](HistoryRecord& r, const QVariant& v) { r.file = v.toString(); }},
    {"image", true,
     [](const HistoryRecord& r) { return r.data ? QVariant(BytesOf(r.data->image.data(), kImageSize)) : NullBytes(); },
     SetImage},
    {"selection", true,
     [](const HistoryRecord& r) {
       return r.data ? QVariant(BytesOf(r.data->selection.data(), kSelectionSize)) : NullBytes();
     },
     SetSelection},
};
#undef M84_CAPCODE_COLUMN

QStringList ColumnNames(bool withImage) {
  QStringList names;
  for (const Column& column : kColumns)
    if (withImage || !column.image) names << QLatin1String(column.name);
  return names;
}

QString InsertStatement() {
  QStringList names = ColumnNames(true);
  names.removeOne(QStringLiteral("id"));
  QStringList marks;
  for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING id")
      .arg(kTable, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

HistoryRecord RecordOf(const QSqlQuery& query, bool withImage) {
  HistoryRecord record;
  int field = 0;
  for (const Column& column : kColumns)
    if (withImage || !column.image) column.set(record, query.value(field++));
  return record;
}

// ---- the schema, one step per version ----
//
// Every step is fixed text, as the program that introduced it ran it: stores made by that
// program exist on workshop disks and servers, so a step is never edited, only followed by a
// new one (ALTER TABLE ... ADD COLUMN, CREATE INDEX ...) and kHistorySchemaVersion raised.

// One version's statements: the table's own words for each dialect first, then what both
// dialects say alike.
struct SchemaStep {
  std::vector<const char*> sqlite;
  std::vector<const char*> postgreSql;
  std::vector<const char*> both;
};

// Step n takes the schema from version n to n + 1.
const SchemaStep kSchemaSteps[kHistorySchemaVersion] = {
    // Version 1. The time is ISO 8601 in UTC with milliseconds: fixed width, so text order is
    // time order. AUTOINCREMENT: an id is never given twice, so "restore 12" never finds another
    // pager's state. The searched columns (time, serial number, capcodes) are indexed.
    {{"CREATE TABLE pager_history (id INTEGER PRIMARY KEY AUTOINCREMENT, time_utc TEXT NOT NULL, "
      "user_name TEXT NOT NULL, host_name TEXT NOT NULL, source TEXT NOT NULL, operation TEXT NOT NULL, "
      "outcome TEXT NOT NULL, status TEXT NOT NULL, exit_code INTEGER, detail TEXT NOT NULL, serial TEXT NOT NULL, "
      "capcode1 INTEGER, capcode2 INTEGER, capcode3 INTEGER, capcode4 INTEGER, capcode5 INTEGER, "
      "capcode6 INTEGER, capcode7 INTEGER, capcode8 INTEGER, frequency_hz BIGINT, port TEXT NOT NULL, "
      "file TEXT NOT NULL, image BLOB, selection BLOB)"},
     {"CREATE TABLE pager_history (id BIGSERIAL PRIMARY KEY, time_utc TEXT NOT NULL, "
      "user_name TEXT NOT NULL, host_name TEXT NOT NULL, source TEXT NOT NULL, operation TEXT NOT NULL, "
      "outcome TEXT NOT NULL, status TEXT NOT NULL, exit_code INTEGER, detail TEXT NOT NULL, serial TEXT NOT NULL, "
      "capcode1 INTEGER, capcode2 INTEGER, capcode3 INTEGER, capcode4 INTEGER, capcode5 INTEGER, "
      "capcode6 INTEGER, capcode7 INTEGER, capcode8 INTEGER, frequency_hz BIGINT, port TEXT NOT NULL, "
      "file TEXT NOT NULL, image BYTEA, selection BYTEA)"},
     {"CREATE INDEX pager_history_time_utc ON pager_history (time_utc)",
      "CREATE INDEX pager_history_serial ON pager_history (serial)",
      "CREATE INDEX pager_history_capcode1 ON pager_history (capcode1)",
      "CREATE INDEX pager_history_capcode2 ON pager_history (capcode2)",
      "CREATE INDEX pager_history_capcode3 ON pager_history (capcode3)",
      "CREATE INDEX pager_history_capcode4 ON pager_history (capcode4)",
      "CREATE INDEX pager_history_capcode5 ON pager_history (capcode5)",
      "CREATE INDEX pager_history_capcode6 ON pager_history (capcode6)",
      "CREATE INDEX pager_history_capcode7 ON pager_history (capcode7)",
      "CREATE INDEX pager_history_capcode8 ON pager_history (capcode8)"}},
    // Version 2. The rows of fleet orders, by the order's name and the row's number as the
    // order's table numbers it: claimed (by a run, since a time), done (the write's record) or
    // failed. The fingerprint tells a row changed since it was done.
    {{},
     {},
     {"CREATE TABLE order_rows (order_name TEXT NOT NULL, row_number INTEGER NOT NULL, state TEXT NOT NULL, "
      "fingerprint TEXT NOT NULL, label TEXT NOT NULL, serial TEXT NOT NULL, history_id BIGINT, "
      "port TEXT NOT NULL, run_id TEXT NOT NULL, claimed_utc TEXT NOT NULL, updated_utc TEXT NOT NULL, "
      "user_name TEXT NOT NULL, host_name TEXT NOT NULL, detail TEXT NOT NULL, "
      "PRIMARY KEY (order_name, row_number))",
      "CREATE INDEX order_rows_serial ON order_rows (order_name, serial)"}},
    // Version 3. A table of the records sorts by any column a page at a time: each column it
    // sorts by is indexed with the time and the id after it, the order it breaks ties in, so a
    // page is read off the index instead of sorting every record. An order's row is found by
    // the record it programmed.
    {{},
     {},
     {"CREATE INDEX pager_history_operation ON pager_history (operation, time_utc, id)",
      "CREATE INDEX pager_history_outcome ON pager_history (outcome, time_utc, id)",
      "CREATE INDEX pager_history_user_name ON pager_history (user_name, time_utc, id)",
      "CREATE INDEX pager_history_host_name ON pager_history (host_name, time_utc, id)",
      "CREATE INDEX pager_history_file ON pager_history (file, time_utc, id)",
      "CREATE INDEX order_rows_history_id ON order_rows (history_id)"}},
    // Version 4. What a fleet order keeps from its first check or run: the template's image and
    // selection block and the columns it shares, so that every bench and every later command
    // reads the rows over the same template. The pagers its rows replaced.
    {{"CREATE TABLE fleet_orders (order_name TEXT PRIMARY KEY, template_file TEXT NOT NULL, "
      "template_image BLOB NOT NULL, template_selection BLOB NOT NULL, shared_columns TEXT NOT NULL, "
      "updated_utc TEXT NOT NULL, user_name TEXT NOT NULL, host_name TEXT NOT NULL)"},
     {"CREATE TABLE fleet_orders (order_name TEXT PRIMARY KEY, template_file TEXT NOT NULL, "
      "template_image BYTEA NOT NULL, template_selection BYTEA NOT NULL, shared_columns TEXT NOT NULL, "
      "updated_utc TEXT NOT NULL, user_name TEXT NOT NULL, host_name TEXT NOT NULL)"},
     // A row's pager replaced by a fresh one: the old serial number, refused for the order since.
     {"CREATE TABLE order_replaced (order_name TEXT NOT NULL, row_number INTEGER NOT NULL, serial TEXT NOT NULL, "
      "replaced_utc TEXT NOT NULL, PRIMARY KEY (order_name, serial))"}},
    // Version 5. A claim is a lease: the token that only its run knows (finishing the row checks
    // it), the time-out it was given and the process that holds it (machine, boot, process id and
    // start), so that a claim whose process is gone on the same machine is taken at once. What
    // every bench of an order abides by is kept from its first run in order_terms: the claims'
    // time-out, and for a batch its total and the settings of its first pager (base64 of the
    // image and selection block), so that a batch run again is found whatever FILE holds now.
    {{},
     {},
     {"ALTER TABLE order_rows ADD COLUMN lease_token TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE order_rows ADD COLUMN lease_seconds INTEGER NOT NULL DEFAULT 0",
      "ALTER TABLE order_rows ADD COLUMN process TEXT NOT NULL DEFAULT ''",
      "CREATE TABLE IF NOT EXISTS order_terms (order_name TEXT NOT NULL PRIMARY KEY, "
      "claim_timeout_seconds INTEGER NOT NULL, batch_total INTEGER NOT NULL DEFAULT 0, "
      "batch_start TEXT NOT NULL DEFAULT '')"}},
};

QStringList StepStatements(int step, Dialect dialect) {
  const SchemaStep& schemaStep = kSchemaSteps[step];
  QStringList statements;
  for (const char* statement : dialect == Dialect::SQLite ? schemaStep.sqlite : schemaStep.postgreSql)
    statements << QLatin1String(statement);
  for (const char* statement : schemaStep.both) statements << QLatin1String(statement);
  return statements;
}

QString NativeCodeText(const QSqlError& error) { return error.nativeErrorCode(); }

bool IsDamage(const QSqlError& error) {
  bool ok = false;
  const int code = NativeCodeText(error).toInt(&ok) & 0xFF;  // the primary code of an extended one
  return ok && (code == kSqliteCorrupt || code == kSqliteNotADatabase);
}

// libpq's key='value' quoting.
QString ConnectionValue(const QString& value) {
  QString quoted = value;
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The connection as key/value pairs, which is what Qt's driver passes on to libpq, read by
// libpq's own parser: a URI is then split exactly where libpq splits it (its user information
// ends at the first '@', a '?' in a password included), so no part of a password can turn up
// as a key in the server's "invalid connection option" message. Nothing when libpq cannot read it.
std::optional<QString> KeyValueConnection(const QString& target) {
  char* error = nullptr;
  PQconninfoOption* const options = PQconninfoParse(target.toUtf8().constData(), &error);
  if (!options) {
    // Its message quotes the part it could not read, which may be the password.
    PQfreemem(error);
    return std::nullopt;
  }
  QStringList pairs;
  for (const PQconninfoOption* option = options; option->keyword; ++option)
    if (option->val && *option->val)
      pairs << QLatin1String(option->keyword) + QLatin1Char('=') + ConnectionValue(QString::fromUtf8(option->val));
  PQconninfoFree(options);
  return pairs.join(QLatin1Char(' '));
}

QString FileIdText(const QString& path, unsigned long long* id) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return QStringLiteral("gone");
  *id = static_cast<unsigned long long>(status.st_ino);
  return {};
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The history holds whole images, passwords among them: the folders it makes are this user's
// alone, whatever the umask. Folders that exist already keep their modes. An error, or empty.
QString MakePrivateFolders(const QString& folder) {
  const QStringList parts = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).split(QLatin1Char('/'));
  QString path;
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    path += QLatin1Char('/') + part;
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return QStringLiteral("the folder cannot be made: %1 is no folder").arg(path);
      continue;
    }
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
      return QStringLiteral("the folder cannot be made: %1: %2").arg(path, ErrnoText(errno));
    ::chmod(name.constData(), 0700);
  }
  return {};
}

// Why the home cannot hold the user's data folder, or empty: without a home that exists, the
// data folder would be made at the filesystem's root or along a path nobody chose, and in a home
// that is not the user's own (HOME=/ under sudo, another user's), the history would be another's
// to read or to swap.
QString HomeProblem() {
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) return QStringLiteral("HOME is not set");
  if (!QFileInfo(home).isAbsolute() || !QFileInfo(home).isDir())
    return QStringLiteral("the home folder %1 does not exist").arg(home);
  if (QDir::cleanPath(home) == QLatin1String("/")) return QStringLiteral("HOME is the filesystem's root (/)");
  struct stat status {};
  if (::stat(QFile::encodeName(home).constData(), &status) == 0 && status.st_uid != ::geteuid())
    return QStringLiteral("the home folder %1 is not this user's own").arg(home);
  return {};
}

// XDG_DATA_HOME when it is an absolute path; the XDG rules have a relative one ignored.
QString XdgDataHome() {
  const QString named = qEnvironmentVariable("XDG_DATA_HOME");
  return !named.isEmpty() && QDir::isAbsolutePath(named) ? QDir::cleanPath(named) : QString();
}

// Why there is no data folder, for the message that asks for another store.
QString DataHomeProblem() {
  const QString relative = qEnvironmentVariable("XDG_DATA_HOME");
  const QString home = HomeProblem();
  if (relative.isEmpty()) return home;
  return QStringLiteral("%1 (XDG_DATA_HOME %2 is no absolute path, so it is ignored)").arg(home, relative);
}

// The store as a file of its own, never through a symbolic link (a link would let our table and
// WAL mode into another database, or make a file where the link points): made 0600 when it is
// new; the file's identity, to be checked again once SQLite has opened the name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};
Result<FileIdentity> OpenPrivateFile(const QString& path, bool tighten) {
  const QByteArray name = QFile::encodeName(path);
  const QString linkRefusal =
      QStringLiteral(
          "%1 is a symbolic link; the history is kept only in a file of its own: remove the link, or "
          "name the file itself in %2")
          .arg(path, QLatin1String(kHistoryVariable));
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path + QLatin1String(suffix)).constData(), &status) == 0 && S_ISLNK(status.st_mode))
      return Failed({}, QStringLiteral("%1%2 is a symbolic link; the history is kept only in files of its own: "
                                       "remove the link")
                            .arg(path, QLatin1String(suffix)));
  }
  int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
  } else if (errno == EEXIST) {
    // Only a path descriptor on a file that exists: closing a descriptor that could read or write
    // would drop every lock SQLite holds on the file in this process (POSIX locks belong to the
    // process), and a run with several adapters keeps the store open once per adapter.
    fd = ::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    // Left to SQLite, whose message says the same in its words (a folder not writable, say).
    if (errno == ELOOP) return Failed({}, linkRefusal);
    return FileIdentity{};
  }
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  if (known && S_ISLNK(status.st_mode)) {
    ::close(fd);
    return Failed({}, linkRefusal);
  }
  if (known && S_ISREG(status.st_mode) && tighten && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
    // A path descriptor cannot be changed itself; its name under /proc can, and names the file
    // that was looked at, never a link put in its place since.
    ::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), status.st_mode & 0600);
  }
  ::close(fd);
  if (!known) return FileIdentity{};
  if (!S_ISREG(status.st_mode)) return Failed({}, QStringLiteral("%1 is no regular file").arg(path));
  return FileIdentity{status.st_dev, status.st_ino};
}

// Too few free file descriptors (ulimit -n) for SQLite's file, log and shared memory and the
// driver's library: the real cause behind "unable to open database file" or a driver that does
// not load. Empty when there are enough.
QString DescriptorShortage() {
  constexpr int kNeeded = 6;
  int got[kNeeded];
  int free = 0;
  while (free < kNeeded && (got[free] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) ++free;
  const int error = errno;
  for (int i = 0; i < free; ++i) ::close(got[i]);
  if (free == kNeeded || error != EMFILE) return {};
  struct rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return QStringLiteral(
             "too many open files: this process may have %1 (ulimit -n) and has only %2 free; raise the limit "
             "(ulimit -n 1024)")
      .arg(qulonglong(limit.rlim_cur))
      .arg(free);
}

// A store this user may read and not write: it exists, and it or its folder refuses writing.
bool ReadOnlyStore(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat status {};
  if (::lstat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  return ::access(name.constData(), W_OK) != 0 || ::access(folder.constData(), W_OK) != 0;
}

QString NextConnectionName() {
  static std::atomic<int> next{0};
  return QStringLiteral("m84-history-%1").arg(next++);
}

}  // namespace

QString HistoryLocation::Describe() const {
  if (backend == Backend::SQLite) return target;
  return QStringLiteral("PostgreSQL %1").arg(MaskedConnection(target));
}

namespace {

const QString kMaskedPassword = QStringLiteral("...");

// libpq takes any name it decodes to a password key; "sslpassword" guards a key as much. A name
// with more in it than a key (blanks, '=') is masked too: it could carry a password in.
bool NamesPassword(const QString& decodedName) {
  return decodedName.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

// key=value pairs: a quoted value up to its closing quote past escaped ones, an unquoted one up
// to the first blank that is not escaped.
QString MaskKeyValuePasswords(QString text) {
  static const QRegularExpression keyValue(
      QStringLiteral("(\\w*password)\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'?|(?:[^\\s\\\\]|\\\\.)+)"),
      QRegularExpression::CaseInsensitiveOption);
  return text.replace(keyValue, QStringLiteral("\\1=") + kMaskedPassword);
}

// postgresql://user:password@host/db?name=value&...: the user information's password, and every
// parameter whose name, percent-decoded as libpq decodes it, names a password.
QString MaskUriPasswords(const QString& uri) {
  const qsizetype authority = uri.indexOf(QLatin1String("://")) + 3;
  QString rest = uri.mid(authority);
  const qsizetype firstAt = rest.indexOf(QLatin1Char('@'));
  const qsizetype firstQuery = rest.indexOf(QLatin1Char('?'));
  const bool atInQuery = firstQuery >= 0 && firstQuery < firstAt && rest.left(firstQuery).contains(QLatin1Char('/'));
  if (firstAt >= 0 && !atInQuery) {
    // libpq ends the user information at its first '@'; a password that holds '@', '?' or ':'
    // unencoded is still masked whole, up to the last '@' before the path or the parameters.
    qsizetype stop = rest.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?')})
      if (const qsizetype at = rest.indexOf(end, firstAt); at >= 0) stop = std::min(stop, at);
    const qsizetype lastAt = rest.lastIndexOf(QLatin1Char('@'), stop - 1);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0 && colon < lastAt) rest.replace(colon + 1, lastAt - colon - 1, kMaskedPassword);
  }
  // From the first '?' left: a parameter whose value holds '@' is masked as one, whichever way
  // the user information was read.
  const qsizetype query = rest.indexOf(QLatin1Char('?'));
  if (query < 0) return uri.left(authority) + rest;
  QStringList parameters = rest.mid(query + 1).split(QLatin1Char('&'));
  for (QString& parameter : parameters) {
    const QString name = parameter.section(QLatin1Char('='), 0, 0);
    const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
    if (!NamesPassword(decoded) && !NamesPassword(parameter)) continue;
    static const QRegularExpression plainKey(QStringLiteral("^[\\w%]+$"));
    parameter =
        (plainKey.match(name).hasMatch() ? name : QStringLiteral("password")) + QLatin1Char('=') + kMaskedPassword;
  }
  return uri.left(authority) + rest.left(query + 1) + parameters.join(QLatin1Char('&'));
}

}  // namespace

QString MaskedConnection(const QString& connection) {
  if (connection.startsWith(QLatin1String("postgresql://")) || connection.startsWith(QLatin1String("postgres://")))
    return MaskUriPasswords(connection);
  return MaskKeyValuePasswords(connection);
}

HistoryLocation ParseHistoryLocation(const QString& text) {
  const QString trimmed = text.trimmed();
  // libpq's keys are lower case; a key in capitals is still meant for it, and must not become a
  // file named after a password.
  static const QRegularExpression keyValue(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
  if (trimmed.startsWith(QLatin1String("postgresql://")) || trimmed.startsWith(QLatin1String("postgres://")) ||
      keyValue.match(trimmed).hasMatch())
    return {HistoryLocation::Backend::PostgreSql, trimmed};
  return {HistoryLocation::Backend::SQLite, text};
}

QString DefaultHistoryFile() {
  QString folder = XdgDataHome();
  if (folder.isEmpty()) {
    if (!HomeProblem().isEmpty()) return {};
    folder = QDir::cleanPath(qEnvironmentVariable("HOME")) + QStringLiteral("/.local/share");
  }
  // The program's own folder in it, as Qt's application data folder names it.
  for (const QString& part : {QCoreApplication::organizationName(), QCoreApplication::applicationName()})
    if (!part.isEmpty()) folder += QLatin1Char('/') + part;
  return folder + QLatin1Char('/') + kFileName;
}

HistoryLocation DefaultHistoryLocation(const QString& preference) {
  const QString named = qEnvironmentVariable(kHistoryVariable);
  if (!named.trimmed().isEmpty()) return ParseHistoryLocation(named);
  if (!preference.trimmed().isEmpty()) return ParseHistoryLocation(preference);
  return {HistoryLocation::Backend::SQLite, DefaultHistoryFile()};
}

bool HistoryEnabledByEnvironment() {
  const QString off = qEnvironmentVariable(kNoHistoryVariable);
  return off.isEmpty() || off == QLatin1String("0");
}

namespace {
std::atomic<int (*)()> g_signalsHeard{nullptr};
}  // namespace

void SetHistoryWaitSignals(int (*signalsHeard)()) { g_signalsHeard = signalsHeard; }

// Watches the signal count beside a PostgreSQL connection and cancels what the server is doing
// for it when the count grows: libpq waits on the server through every EINTR, so a lock or a
// long statement would otherwise hold Ctrl+C and a hang-up until its time-out. PQcancel is
// made for this: it may be called from another thread at any time, and does nothing between
// statements.
class WaitCanceller {
 public:
  explicit WaitCanceller(PGconn* connection) : cancel_(PQgetCancel(connection)) {
    int (*const count)() = g_signalsHeard.load();
    if (!cancel_ || !count) return;
    thread_ = std::thread([this, count] {
      int heard = count();
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopping_) {
        stopped_.wait_for(lock, std::chrono::milliseconds(kPollMs));
        const int now = count();
        if (now == heard) continue;
        heard = now;
        char reason[256];
        PQcancel(cancel_, reason, sizeof reason);
      }
    });
  }
  ~WaitCanceller() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (cancel_) PQfreeCancel(cancel_);
  }
  WaitCanceller(const WaitCanceller&) = delete;
  WaitCanceller& operator=(const WaitCanceller&) = delete;

 private:
  static constexpr int kPollMs = 50;
  PGcancel* cancel_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
};

namespace {

// How a wait for the server to answer a new connection ended.
enum class ServerWait { Answered, Refused, Interrupted, TimedOut };

// Waits for the server to take a connection, on libpq's non-blocking connect, while watching
// the signal count: a server that accepts the connection and never answers would otherwise hold
// Ctrl+C and a hang-up for the whole connect_timeout, since libpq's own connect waits through
// every EINTR. The connection is given up again: Qt's driver makes its own, which a server that
// has just answered takes at once. Refused: the server or the options said no (Qt's connect
// then says why in the driver's words).
ServerWait AwaitServer(const QString& connection, int limitSeconds) {
  PGconn* const conn = PQconnectStart(connection.toUtf8().constData());
  if (!conn) return ServerWait::Refused;
  int (*const count)() = g_signalsHeard.load();
  const int heard = count ? count() : 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  constexpr int kSliceMs = 50;
  ServerWait result = ServerWait::Refused;
  PostgresPollingStatusType polled = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  for (;;) {
    if (polled == PGRES_POLLING_OK) {
      result = ServerWait::Answered;
      break;
    }
    if (polled == PGRES_POLLING_FAILED) break;
    if (count && count() != heard) {
      result = ServerWait::Interrupted;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result = ServerWait::TimedOut;
      break;
    }
    // The socket may change between polls (another address of the host is tried).
    pollfd socket{PQsocket(conn), short(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (socket.fd < 0) break;
    const int ready = ::poll(&socket, 1, int(std::min<qint64>(left.count(), kSliceMs)));
    if (ready > 0) polled = PQconnectPoll(conn);
  }
  PQfinish(conn);
  return result;
}

// The connection's own connect_timeout, where it names one that libpq would honour.
int ConnectLimitSeconds(const QString& connection) {
  char* error = nullptr;
  PQconninfoOption* const options = PQconninfoParse(connection.toUtf8().constData(), &error);
  if (error) PQfreemem(error);
  int seconds = kConnectTimeoutSeconds;
  for (PQconninfoOption* option = options; option && option->keyword; ++option)
    if (qstrcmp(option->keyword, "connect_timeout") == 0 && option->val) {
      bool ok = false;
      const int given = QString::fromUtf8(option->val).toInt(&ok);
      // libpq reads 0 and no value as "wait for ever", and anything under 2 s as 2 s.
      if (ok && given > 0) seconds = std::max(given, 2);
    }
  if (options) PQconninfoFree(options);
  return seconds;
}

}  // namespace

HistoryStore::HistoryStore(HistoryLocation location, int busyTimeoutMs)
    : location_(std::move(location)), busyTimeoutMs_(busyTimeoutMs), connection_(NextConnectionName()) {}

HistoryStore::~HistoryStore() { Close(); }

void HistoryStore::Close() {
  canceller_.reset();
  if (!db_.isValid()) return;
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connection_);
  open_ = false;
}

Outcome HistoryStore::Open() {
  if (open_) return Succeeded();
  Close();
  Outcome opened = location_.backend == HistoryLocation::Backend::SQLite ? OpenSQLite() : OpenPostgreSql();
  if (!opened) {
    Close();
    return opened;
  }
  open_ = true;
  // A bench whose store failed kept its verified pagers in a journal: they are recorded, and
  // their rows marked, before anyone can read the store or take a row.
  return fleet::ReplayPending(*this);
}

Outcome HistoryStore::OpenForReading() {
  if (open_) return Succeeded();
  if (location_.backend != HistoryLocation::Backend::SQLite || !ReadOnlyStore(location_.target)) return Open();
  Close();
  if (Outcome opened = OpenSQLiteReadOnly(); !opened) {
    Close();
    return opened;
  }
  open_ = true;
  return Succeeded();
}

Outcome HistoryStore::OpenSQLiteReadOnly() {
  const QString& path = location_.target;
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return Failed({}, QStringLiteral("%1 is no regular file").arg(path));
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  if (!db_.isValid()) {
    const QString shortage = DescriptorShortage();
    return Failed({}, shortage.isEmpty() ? QStringLiteral("Qt SQL's SQLite driver is not installed (libqt6sql6-sqlite)")
                                         : QStringLiteral("%1: %2").arg(location_.Describe(), shortage));
  }
  // A write-ahead log needs its shared-memory file beside the store; in a folder that cannot be
  // written and without a log to play, the file is read as it stands.
  const QString log = path + QStringLiteral("-wal");
  const bool frozen =
      ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0 && QFileInfo(log).size() == 0;
  QString options = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_);
  if (frozen) {
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setScheme(QStringLiteral("file"));
    uri.setQuery(QStringLiteral("immutable=1"));
    db_.setDatabaseName(uri.toString());
    options += QStringLiteral(";QSQLITE_OPEN_URI");
  } else {
    db_.setDatabaseName(path);
  }
  db_.setConnectOptions(options);
  if (!db_.open()) return DriverFailure(QStringLiteral("open"), db_.lastError());
  QSqlQuery query(db_);
  if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
    return DriverFailure(QStringLiteral("schema version"), query.lastError());
  const int version = query.value(0).toInt();
  if (version != kHistorySchemaVersion)
    return Failed({}, QStringLiteral("%1: schema %2, which this program (schema %3) would have to change, and the "
                                     "store cannot be written")
                          .arg(location_.Describe())
                          .arg(version)
                          .arg(kHistorySchemaVersion));
  return Succeeded();
}

Failure HistoryStore::DriverFailure(const QString& what, const QSqlError& error) const {
  QString reason = error.text().trimmed();
  if (reason.isEmpty()) reason = QStringLiteral("unknown error");
  if (const QString shortage = DescriptorShortage(); !shortage.isEmpty()) reason = shortage;
  return Failed(IsDamage(error) ? kHistoryDamagedStatus : QString(),
                QStringLiteral("%1: %2: %3").arg(location_.Describe(), what, reason));
}

Outcome HistoryStore::OpenSQLite() {
  const QString& path = location_.target;
  if (path.isEmpty())
    return Failed({}, QStringLiteral("no place for the history: %1, so the user's data folder is unknown; name the "
                                     "history's file in %2, or turn the history off with %3=1")
                          .arg(DataHomeProblem(), QLatin1String(kHistoryVariable), QLatin1String(kNoHistoryVariable)));
  const bool isDefault = path == DefaultHistoryFile();
  const QString folder = QFileInfo(path).absolutePath();
  if (const QString problem = MakePrivateFolders(folder); !problem.isEmpty())
    return Failed({}, QStringLiteral("%1: %2").arg(folder, problem));
  // The data folder of a history made before it was kept private.
  if (isDefault) ::chmod(QFile::encodeName(folder).constData(), 0700);
  const Result<FileIdentity> identity = OpenPrivateFile(path, isDefault);
  if (!identity) return identity.failure();
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  if (!db_.isValid()) {
    // The driver's library could not be loaded: missing, or no descriptor left to load it with.
    const QString shortage = DescriptorShortage();
    return Failed({}, shortage.isEmpty() ? QStringLiteral("Qt SQL's SQLite driver is not installed (libqt6sql6-sqlite)")
                                         : QStringLiteral("%1: %2").arg(location_.Describe(), shortage));
  }
  db_.setDatabaseName(path);
  db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_));
  if (!db_.open()) return DriverFailure(QStringLiteral("open"), db_.lastError());
  // The name may have been swapped for a link between our look and SQLite's.
  if (identity->inode != 0) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_dev != identity->device || status.st_ino != identity->inode)
      return Failed({}, QStringLiteral("%1 was replaced while it was opened; try again").arg(path));
  }
  FileIdText(path, &fileId_);  // an existing file; a new one gets its id below
  QSqlQuery query(db_);
  // Several programs write at once; WAL lets them read while one writes.
  if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
    return DriverFailure(QStringLiteral("open"), query.lastError());
  // In WAL mode NORMAL loses no commit when a program crashes, only (at worst) the last ones
  // when the machine loses power; FULL would add a disk flush, several milliseconds, to every
  // pager operation.
  if (!query.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
    return DriverFailure(QStringLiteral("open"), query.lastError());
  if (fileId_ == 0) FileIdText(path, &fileId_);
  return MigrateSQLite();
}

Outcome HistoryStore::MigrateSQLite() {
  QSqlQuery query(db_);
  const auto version = [&]() -> std::optional<int> {
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) return std::nullopt;
    return query.value(0).toInt();
  };
  std::optional<int> found = version();
  if (!found) return DriverFailure(QStringLiteral("schema version"), query.lastError());
  if (*found == kHistorySchemaVersion) return Succeeded();
  // Another program may be migrating the same new file: the write lock first, then look again.
  if (*found < kHistorySchemaVersion && !query.exec(QStringLiteral("BEGIN IMMEDIATE")))
    return DriverFailure(QStringLiteral("schema"), query.lastError());
  if (*found < kHistorySchemaVersion) found = version();
  if (!found || *found > kHistorySchemaVersion) {
    const Failure refused =
        found ? Failed({}, QStringLiteral("%1: made by a newer program (schema %2; this program knows %3)")
                               .arg(location_.Describe())
                               .arg(*found)
                               .arg(kHistorySchemaVersion))
              : DriverFailure(QStringLiteral("schema version"), query.lastError());
    query.exec(QStringLiteral("ROLLBACK"));
    return refused;
  }
  for (int step = *found; step < kHistorySchemaVersion; ++step)
    for (const QString& statement : StepStatements(step, Dialect::SQLite))
      if (!query.exec(statement)) {
        const Failure failed =
            DriverFailure(QStringLiteral("schema %1 to %2").arg(step).arg(step + 1), query.lastError());
        query.exec(QStringLiteral("ROLLBACK"));
        return failed;
      }
  if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(kHistorySchemaVersion)) ||
      !query.exec(QStringLiteral("COMMIT"))) {
    const Failure failed = DriverFailure(QStringLiteral("schema"), query.lastError());
    query.exec(QStringLiteral("ROLLBACK"));
    return failed;
  }
  return Succeeded();
}

Outcome HistoryStore::OpenPostgreSql() {
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
  if (!db_.isValid())
    return Failed({}, QStringLiteral("Qt SQL's PostgreSQL driver is not installed (libqt6sql6-psql)"));
  const std::optional<QString> parsed = KeyValueConnection(location_.target);
  if (!parsed)
    return Failed({}, QStringLiteral("%1: connect: libpq cannot read the connection: check its quoting ('...' with "
                                     "\\' inside) and its percent-encoding (%XX)")
                          .arg(location_.Describe()));
  QString connection = *parsed;
  if (!connection.contains(QLatin1String("connect_timeout")))
    connection += QStringLiteral(" connect_timeout=%1").arg(kConnectTimeoutSeconds);
  switch (AwaitServer(connection, ConnectLimitSeconds(connection))) {
    case ServerWait::Interrupted:
      return Failed({},
                    QStringLiteral("%1: connect: interrupted while waiting for the server").arg(location_.Describe()));
    case ServerWait::TimedOut:
      return Failed({}, QStringLiteral("%1: connect: the server did not answer within %2 s")
                            .arg(location_.Describe())
                            .arg(ConnectLimitSeconds(connection)));
    case ServerWait::Answered:
    case ServerWait::Refused: break;
  }
  db_.setConnectOptions(connection);
  if (!db_.open()) return DriverFailure(QStringLiteral("connect"), db_.lastError());
  const QVariant handle = db_.driver()->handle();
  // Qt names the handle's type by libpq's struct: "pg_conn*", or its typedef "PGconn*".
  if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
    canceller_ = std::make_unique<WaitCanceller>(*static_cast<PGconn* const*>(handle.constData()));
  // A locked table or a busy server holds a pager operation no longer than SQLite's busy time-out
  // would: every lock wait and every statement has that limit.
  QSqlQuery limits(db_);
  for (const char* limit : {"lock_timeout", "statement_timeout"})
    if (!limits.exec(QStringLiteral("SET %1 = %2").arg(QLatin1String(limit)).arg(busyTimeoutMs_)))
      return DriverFailure(QStringLiteral("connect"), limits.lastError());
  return MigratePostgreSql();
}

Outcome HistoryStore::MigratePostgreSql() {
  QSqlQuery query(db_);
  const auto version = [&]() -> std::optional<int> {
    if (!query.exec(QStringLiteral("SELECT version FROM %1").arg(kVersionTable))) return std::nullopt;
    return query.next() ? query.value(0).toInt() : 0;
  };
  if (version() == kHistorySchemaVersion) return Succeeded();
  if (!db_.transaction()) return DriverFailure(QStringLiteral("schema"), db_.lastError());
  const auto fail = [&](const QString& what) -> Outcome {
    const Failure failed = DriverFailure(what, query.lastError());
    db_.rollback();
    return failed;
  };
  if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kMigrationLockKey)) ||
      !query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (version INTEGER NOT NULL)").arg(kVersionTable)))
    return fail(QStringLiteral("schema"));
  const std::optional<int> found = version();
  if (!found) return fail(QStringLiteral("schema version"));
  if (*found > kHistorySchemaVersion) {
    db_.rollback();
    return Failed({}, QStringLiteral("%1: made by a newer program (schema %2; this program knows %3)")
                          .arg(location_.Describe())
                          .arg(*found)
                          .arg(kHistorySchemaVersion));
  }
  for (int step = *found; step < kHistorySchemaVersion; ++step)
    for (const QString& statement : StepStatements(step, Dialect::PostgreSql))
      if (!query.exec(statement)) return fail(QStringLiteral("schema %1 to %2").arg(step).arg(step + 1));
  if (!query.exec(QStringLiteral("DELETE FROM %1").arg(kVersionTable)) ||
      !query.exec(QStringLiteral("INSERT INTO %1 (version) VALUES (%2)").arg(kVersionTable).arg(kHistorySchemaVersion)))
    return fail(QStringLiteral("schema version"));
  if (!db_.commit()) return DriverFailure(QStringLiteral("schema"), db_.lastError());
  return Succeeded();
}

Outcome HistoryStore::Append(HistoryRecord& record) {
  if (Outcome opened = Open(); !opened) return opened;
  QSqlQuery query(db_);
  if (!query.prepare(InsertStatement())) return DriverFailure(QStringLiteral("record"), query.lastError());
  return Insert(query, record);
}

Outcome HistoryStore::AppendAll(std::vector<HistoryRecord>& records) {
  if (Outcome opened = Open(); !opened) return opened;
  if (!db_.transaction()) return DriverFailure(QStringLiteral("record"), db_.lastError());
  QSqlQuery query(db_);
  Outcome appended = Succeeded();
  if (!query.prepare(InsertStatement())) appended = DriverFailure(QStringLiteral("record"), query.lastError());
  for (auto record = records.begin(); appended && record != records.end(); ++record) appended = Insert(query, *record);
  if (!appended || !db_.commit()) {
    if (appended) appended = DriverFailure(QStringLiteral("record"), db_.lastError());
    db_.rollback();
  }
  return appended;
}

Outcome HistoryStore::Insert(QSqlQuery& query, HistoryRecord& record) const {
  int mark = 0;
  for (const Column& column : kColumns)
    if (QLatin1String(column.name) != QLatin1String("id")) query.bindValue(mark++, column.get(record));
  if (!query.exec() || !query.next()) return DriverFailure(QStringLiteral("record"), query.lastError());
  record.id = query.value(0).toLongLong();
  query.finish();
  return Succeeded();
}

Result<std::vector<HistoryRecord>> HistoryStore::List(const HistoryFilter& filter) {
  if (Outcome opened = OpenForReading(); !opened) return opened.failure();
  QStringList conditions;
  QVariantList values;
  if (!filter.serial.isEmpty()) {
    conditions << QStringLiteral("serial = ?");
    values << filter.serial;
  }
  if (filter.capcode) {
    QStringList rows;
    for (int row = 1; row <= kHistoryCapcodeCount; ++row) {
      rows << QStringLiteral("capcode%1 = ?").arg(row);
      values << qlonglong(*filter.capcode);
    }
    conditions << QLatin1Char('(') + rows.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }
  if (filter.since) {
    conditions << QStringLiteral("time_utc >= ?");
    values << filter.since->toUTC().toString(Qt::ISODateWithMs);
  }
  QString sql = QStringLiteral("SELECT %1 FROM %2").arg(ColumnNames(false).join(QStringLiteral(", ")), kTable);
  if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  sql += QStringLiteral(" ORDER BY time_utc DESC, id DESC");
  if (filter.limit > 0) sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
  QSqlQuery query(db_);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) return DriverFailure(QStringLiteral("list"), query.lastError());
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) return DriverFailure(QStringLiteral("list"), query.lastError());
  std::vector<HistoryRecord> records;
  while (query.next()) records.push_back(RecordOf(query, false));
  return records;
}

Result<std::optional<HistoryRecord>> HistoryStore::Find(qint64 id) {
  if (Outcome opened = OpenForReading(); !opened) return opened.failure();
  QSqlQuery query(db_);
  query.setForwardOnly(true);
  if (!query.prepare(
          QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(ColumnNames(true).join(QStringLiteral(", ")), kTable)))
    return DriverFailure(QStringLiteral("find"), query.lastError());
  query.addBindValue(qlonglong(id));
  if (!query.exec()) return DriverFailure(QStringLiteral("find"), query.lastError());
  std::optional<HistoryRecord> record;
  if (query.next()) record = RecordOf(query, true);
  return record;
}

Result<QSqlDatabase> HistoryStore::Connection() {
  if (Outcome opened = Open(); !opened) return opened.failure();
  return db_;
}

Result<QString> HistoryStore::SetDamagedFileAside() {
  Close();
  const QString& path = location_.target;
  unsigned long long now = 0;
  // Another program got here first and started a new file: that one is not damaged.
  if (!FileIdText(path, &now).isEmpty() || (fileId_ != 0 && now != fileId_)) return QString();
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  QString aside = QStringLiteral("%1.damaged-%2").arg(path, stamp);
  for (int n = 2; QFileInfo::exists(aside); ++n) aside = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
  if (!QFile::rename(path, aside)) return Failed({}, QStringLiteral("%1 cannot be renamed to %2").arg(path, aside));
  // A write-ahead log of the damaged file must never be played into the new one.
  for (const char* suffix : {"-wal", "-shm"})
    if (QFileInfo::exists(path + QLatin1String(suffix)))
      QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
  fileId_ = 0;
  return aside;
}

namespace {

// Text columns that start with prefix: a range the column's index answers, then the exact test,
// since a collation that is not byte order may put other text inside the range. Unindexed, the
// range is a filter only (SQLite's unary plus keeps its index out of the plan).
void AddPrefixCondition(const char* column, const QString& prefix, bool indexed, QStringList& conditions,
                        QVariantList& values) {
  QString above = prefix;
  above.back() = QChar(char16_t(above.back().unicode() + 1));
  const QString ranged = indexed ? QLatin1String(column) : QStringLiteral("+") + QLatin1String(column);
  conditions << QStringLiteral("%1 >= ? AND %1 < ? AND substr(%2, 1, %3) = ?")
                    .arg(ranged, QLatin1String(column))
                    .arg(prefix.size());
  values << prefix << above << prefix;
}

// Above this many records of a serial number prefix, SQLite finds a page of them sooner walking
// the time order and skipping the others than reading them all through the serial number's
// index and sorting them: without statistics it takes the index whatever the prefix.
constexpr qint64 kSerialIndexMatches = 2000;

// What a listing sorts by, and whether the column may be empty (NULL).
struct PageSort {
  const char* column;
  bool nullable;
};

PageSort PageSortOf(HistoryPageQuery::Sort sort) {
  switch (sort) {
    case HistoryPageQuery::Sort::Time: return {"time_utc", false};
    case HistoryPageQuery::Sort::Operation: return {"operation", false};
    case HistoryPageQuery::Sort::Outcome: return {"outcome", false};
    case HistoryPageQuery::Sort::Serial: return {"serial", false};
    case HistoryPageQuery::Sort::Capcodes: return {"capcode1", true};
    case HistoryPageQuery::Sort::User: return {"user_name", false};
    case HistoryPageQuery::Sort::Host: return {"host_name", false};
    case HistoryPageQuery::Sort::File: return {"file", false};
    case HistoryPageQuery::Sort::OrderRow: return {"order_name", true};
    case HistoryPageQuery::Sort::Id: return {"id", false};
  }
  return {"time_utc", false};
}

// The records a listing's filters leave that also meet a condition: a page of them in an order,
// and how many there are.
using PageSelect =
    std::function<Result<std::vector<HistoryPageRow>>(const QString& part, const QString& order, int limit, int from)>;
using PageCount = std::function<Result<qint64>(const QString& part)>;

Result<std::vector<HistoryPageRow>> OrderRowPage(const HistoryPageQuery& query, int offset, int count,
                                                 const PageSelect& select, const PageCount& countOf);

}  // namespace

Result<std::vector<HistoryPageRow>> HistoryStore::ListPage(const HistoryPageQuery& query, int offset, int count,
                                                           const HistoryPageRow* after) {
  if (Outcome opened = Open(); !opened) return opened.failure();
  QStringList conditions;
  QVariantList values;
  if (!query.serialPrefix.isEmpty()) {
    bool indexed = true;
    if (location_.backend == HistoryLocation::Backend::SQLite) {
      QStringList counted;
      QVariantList countValues;
      AddPrefixCondition("serial", query.serialPrefix, true, counted, countValues);
      // Counted only as far as the choice needs.
      QSqlQuery matches(db_);
      if (!matches.prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT %3) AS counted")
                               .arg(kTable, counted.join(QString()))
                               .arg(kSerialIndexMatches + 1)))
        return DriverFailure(QStringLiteral("list"), matches.lastError());
      for (const QVariant& value : countValues) matches.addBindValue(value);
      if (!matches.exec() || !matches.next()) return DriverFailure(QStringLiteral("list"), matches.lastError());
      indexed = matches.value(0).toLongLong() <= kSerialIndexMatches;
    }
    AddPrefixCondition("serial", query.serialPrefix, indexed, conditions, values);
  }
  if (query.capcode) {
    QStringList rows;
    for (int row = 1; row <= kHistoryCapcodeCount; ++row) {
      rows << QStringLiteral("capcode%1 = ?").arg(row);
      values << qlonglong(*query.capcode);
    }
    conditions << QLatin1Char('(') + rows.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }
  if (!query.timePrefix.isEmpty()) {
    // The times are kept as "2026-03-01T14:30:00.000Z"; people type a blank for the T.
    QString prefix = query.timePrefix;
    prefix.replace(QLatin1Char(' '), QLatin1Char('T'));
    AddPrefixCondition("time_utc", prefix, true, conditions, values);
  }
  if (query.since) {
    conditions << QStringLiteral("time_utc >= ?");
    values << QDateTime(*query.since, QTime(0, 0), QTimeZone::utc()).toString(Qt::ISODateWithMs);
  }
  if (!query.orderName.isEmpty()) {
    conditions << QStringLiteral("id IN (SELECT o.history_id FROM order_rows o WHERE o.order_name = ?)");
    values << query.orderName;
  }
  // In time order a page starts after the last record of the one before, which the time's index
  // finds at once; an offset would walk every record before it.
  const bool keyed = after && query.sort == HistoryPageQuery::Sort::Time;
  if (keyed) {
    const QString beyond = query.descending ? QStringLiteral("<") : QStringLiteral(">");
    conditions << QStringLiteral("(time_utc %1 ? OR (time_utc = ? AND id %1 ?))").arg(beyond);
    const QString time = after->record.time.toUTC().toString(Qt::ISODateWithMs);
    values << time << time << qlonglong(after->record.id);
  }
  QStringList columns;
  for (const QString& name : ColumnNames(false)) columns << QStringLiteral("h.") + name;
  // The order's row that a fleet write programmed: a row keeps the id of its write's record.
  columns << QStringLiteral(
                 "(SELECT o.order_name FROM order_rows o WHERE o.history_id = h.id "
                 "ORDER BY o.order_name, o.row_number LIMIT 1) AS order_name")
          << QStringLiteral(
                 "(SELECT o.row_number FROM order_rows o WHERE o.history_id = h.id "
                 "ORDER BY o.order_name, o.row_number LIMIT 1) AS order_row");
  const QString direction = query.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
  const int orderField = int(ColumnNames(false).size());
  const auto where = [&](const QString& part) {
    QStringList all = conditions;
    if (!part.isEmpty()) all << part;
    return all.isEmpty() ? QString() : QStringLiteral(" WHERE ") + all.join(QStringLiteral(" AND "));
  };
  // The records that also meet `part`, in the order given, limit from the from-th on.
  const PageSelect select = [&](const QString& part, const QString& order, int limit,
                                int from) -> Result<std::vector<HistoryPageRow>> {
    QString sql = QStringLiteral("SELECT %1 FROM %2 h").arg(columns.join(QStringLiteral(", ")), kTable) + where(part);
    sql += QStringLiteral(" ORDER BY %1 LIMIT %2 OFFSET %3").arg(order).arg(std::max(limit, 0)).arg(std::max(from, 0));
    QSqlQuery statement(db_);
    statement.setForwardOnly(true);
    if (!statement.prepare(sql)) return DriverFailure(QStringLiteral("list"), statement.lastError());
    for (const QVariant& value : values) statement.addBindValue(value);
    if (!statement.exec()) return DriverFailure(QStringLiteral("list"), statement.lastError());
    std::vector<HistoryPageRow> rows;
    while (statement.next()) {
      HistoryPageRow row{RecordOf(statement, false), statement.value(orderField).toString(),
                         OptionalOf<int>(statement.value(orderField + 1))};
      rows.push_back(std::move(row));
    }
    return rows;
  };
  const PageCount countOf = [&](const QString& part) -> Result<qint64> {
    QSqlQuery statement(db_);
    if (!statement.prepare(QStringLiteral("SELECT count(*) FROM %1 h").arg(kTable) + where(part)))
      return DriverFailure(QStringLiteral("list"), statement.lastError());
    for (const QVariant& value : values) statement.addBindValue(value);
    if (!statement.exec() || !statement.next()) return DriverFailure(QStringLiteral("list"), statement.lastError());
    return statement.value(0).toLongLong();
  };
  if (query.sort == HistoryPageQuery::Sort::OrderRow) return OrderRowPage(query, offset, count, select, countOf);

  const PageSort sort = PageSortOf(query.sort);
  // SQLite puts NULL first in ascending order, PostgreSQL last: both as SQLite does.
  const QString nulls = sort.nullable && location_.backend == HistoryLocation::Backend::PostgreSql
                            ? (query.descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"))
                            : QString();
  QString order = QLatin1String(sort.column) + direction + nulls;
  if (query.sort != HistoryPageQuery::Sort::Time && query.sort != HistoryPageQuery::Sort::Id)
    order += QStringLiteral(", time_utc") + direction;
  if (query.sort != HistoryPageQuery::Sort::Id) order += QStringLiteral(", id") + direction;
  return select({}, order, count, keyed ? 0 : offset);
}

namespace {

// The order's row is worked out for each record, so no index sorts by it; but few records have
// one. Those without come first ascending (as NULL does in SQLite) and last descending, in time
// order, which the time's index gives a page at a time; those with one are sorted among
// themselves. A page that runs past the first part goes on in the second.

Result<std::vector<HistoryPageRow>> OrderRowPage(const HistoryPageQuery& query, int offset, int count,
                                                 const PageSelect& select, const PageCount& countOf) {
  const QString direction = query.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
  // Those with a row found from the orders' rows, a few lookups by id; those without walked in
  // time order, each looked up in the rows' index of ids.
  const QString withRow = QStringLiteral("h.id IN (SELECT o.history_id FROM order_rows o)");
  const QString withoutRow = QStringLiteral("NOT EXISTS (SELECT 1 FROM order_rows o WHERE o.history_id = h.id)");
  const QString byRow = QStringLiteral("order_name%1, order_row%1, time_utc%1, id%1").arg(direction);
  const QString byTime = QStringLiteral("time_utc%1, id%1").arg(direction);
  struct Part {
    QString condition;
    QString order;
  };
  const Part first = query.descending ? Part{withRow, byRow} : Part{withoutRow, byTime};
  const Part second = query.descending ? Part{withoutRow, byTime} : Part{withRow, byRow};
  Result<std::vector<HistoryPageRow>> page = select(first.condition, first.order, count, offset);
  if (!page || int(page->size()) >= count) return page;
  // How many records the first part holds: known from this page unless the offset is past them.
  qint64 firstCount = qint64(std::max(offset, 0)) + qint64(page->size());
  if (page->empty() && offset > 0) {
    Result<qint64> counted = countOf(first.condition);
    if (!counted) return counted.failure();
    firstCount = *counted;
  }
  Result<std::vector<HistoryPageRow>> rest =
      select(second.condition, second.order, count - int(page->size()), int(std::max<qint64>(0, offset - firstCount)));
  if (!rest) return rest;
  std::vector<HistoryPageRow> rows = std::move(page).value();
  for (HistoryPageRow& row : rest.value()) rows.push_back(std::move(row));
  return rows;
}

}  // namespace

}  // namespace m84
