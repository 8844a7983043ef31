#include "settingsfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A line as it is on disk. A UTF-8 BOM stays in the text of the first line: nothing is ever put before it.
struct Line
{
    QByteArray text;
    QByteArray end; // "\n", "\r\n", or empty for a last line without one
};

enum class Kind { Blank, Comment, Header, Setting, Malformed };

struct Reading
{
    Kind kind = Kind::Blank;
    QString name; // the section of a header, the key of a setting
    QString value;
};

// What the settings reader (ReadFile in settings.cpp) makes of a line. The reader reads in text mode, which
// only turns a final "\r\n" into "\n"; trimmed() drops both, and fromUtf8 drops a leading BOM there as here.
Reading Read(const QByteArray &text)
{
    const QString line = QString::fromUtf8(text).trimmed();
    if (line.isEmpty())
        return {Kind::Blank, {}, {}};
    if (line.startsWith(u';') || line.startsWith(u'#'))
        return {Kind::Comment, {}, {}};
    if (line.startsWith(u'[') && line.endsWith(u']'))
        return {Kind::Header, line.mid(1, line.size() - 2).trimmed(), {}};
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0)
        return {Kind::Malformed, {}, {}};
    QString value = line.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return {Kind::Setting, line.left(equals).trimmed(), value};
}

// Split at '\n' only, as QIODevice::readLine does; a lone '\r' is part of the text.
QList<Line> SplitLines(const QByteArray &data)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype newline = data.indexOf('\n', start);
        if (newline < 0) {
            lines.append({data.mid(start), {}});
            break;
        }
        const bool crlf = newline > start && data[newline - 1] == '\r';
        lines.append({data.mid(start, newline - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
    return lines;
}

// A reason stays on one line whatever the change holds.
QString Shown(QString text)
{
    return text.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
}

QString Reason(const SettingChange &change, const QString &why)
{
    return QStringLiteral("[%1] %2: %3").arg(Shown(change.section), Shown(change.key), why);
}

// Checked for every change before the file is read, so that a refusal writes nothing.
QString Refusal(const SettingChange &change)
{
    const auto hasBreak = [](const QString &text) { return text.contains(u'\n') || text.contains(u'\r'); };
    const QString &section = change.section;
    const QString &key = change.key;
    QString why;
    if (section.isEmpty())
        why =
            QStringLiteral("the section name is empty"); // no setting of the program lives outside a section
    else if (hasBreak(section))
        why = QStringLiteral("the section name contains a line break");
    else if (section.contains(u']'))
        why = QStringLiteral("the section name contains ']'");
    else if (section != section.trimmed())
        why = QStringLiteral("the section name starts or ends with white space, which the reader drops");
    else if (key.isEmpty())
        why = QStringLiteral("the key is empty");
    else if (hasBreak(key))
        why = QStringLiteral("the key contains a line break");
    else if (key.contains(u'='))
        why = QStringLiteral("the key contains '='");
    else if (key != key.trimmed())
        why = QStringLiteral("the key starts or ends with white space, which the reader drops");
    else if (key.startsWith(u';') || key.startsWith(u'#'))
        why = QStringLiteral("the key starts with ';' or '#', which makes the line a comment");
    else if (hasBreak(change.value))
        why = QStringLiteral("the value contains a line break");
    return why.isEmpty() ? QString() : Reason(change, why);
}

// The part of a setting line before its value: the key as spelt there and the spacing around '='.
QByteArray Lead(const QByteArray &text)
{
    const qsizetype equals = text.indexOf('=');
    qsizetype end = equals + 1;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    QByteArray lead = text.left(end);
    const bool spaceBefore = equals > 0 && (text[equals - 1] == ' ' || text[equals - 1] == '\t');
    if (end == text.size() && end == equals + 1 && spaceBefore)
        lead += ' '; // "Key =" had no value; "Key = value" rather than "Key =value"
    return lead;
}

// lead followed by the value, quoted only when the reader would not return it as it is otherwise (white
// space at its ends, or a value that starts and ends with '"'). Empty if neither form reads back.
QByteArray SettingText(const QByteArray &lead, const SettingChange &change)
{
    const QByteArray bare = change.value.toUtf8();
    for (const QByteArray &written : {bare, QByteArray("\"") + bare + '"'}) {
        QByteArray text = lead + written;
        while (written.isEmpty() && (text.endsWith(' ') || text.endsWith('\t')))
            text.chop(1); // "Key =", no trailing blank
        const Reading reading = Read(text);
        if (reading.kind == Kind::Setting && reading.name == change.key && reading.value == change.value)
            return text;
    }
    return {};
}

QString Apply(QList<Line> &lines, const SettingChange &change, const QByteArray &newline)
{
    QString unreadable = Reason(change, QStringLiteral("would not read back as given"));
    qsizetype lastBlock = -1;   // the header of the section's last block
    qsizetype lastContent = -1; // its last setting or malformed line, else the header
    qsizetype found = -1;       // the key's last line in the section: the one the reader uses
    QString foundValue;
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Reading reading = Read(lines[i].text);
        if (reading.kind == Kind::Header) {
            section = reading.name;
            if (section == change.section)
                lastBlock = lastContent = i;
        } else if (section == change.section &&
                   (reading.kind == Kind::Setting || reading.kind == Kind::Malformed)) {
            lastContent = i;
            if (reading.kind == Kind::Setting && reading.name == change.key) {
                found = i;
                foundValue = reading.value;
            }
        }
    }

    if (found >= 0) {
        if (foundValue == change.value)
            return {}; // the line stays as the user wrote it
        const QByteArray text = SettingText(Lead(lines[found].text), change);
        if (text.isEmpty())
            return unreadable;
        lines[found].text = text;
        return {};
    }

    const QByteArray text = SettingText(change.key.toUtf8() + " = ", change);
    if (text.isEmpty())
        return unreadable;
    // After the last setting rather than the last non-blank line: comments between sections usually
    // introduce the next one.
    if (lastBlock >= 0) {
        if (lines[lastContent].end.isEmpty())
            lines[lastContent].end = newline;
        lines.insert(lastContent + 1, {text, newline});
        return {};
    }

    const QByteArray header = '[' + change.section.toUtf8() + ']';
    const Reading reading = Read(header);
    if (reading.kind != Kind::Header || reading.name != change.section)
        return unreadable;
    if (!lines.isEmpty()) {
        if (lines.last().end.isEmpty())
            lines.last().end = newline;
        if (Read(lines.last().text).kind != Kind::Blank)
            lines.append({{}, newline});
    }
    lines.append({header, newline});
    lines.append({text, newline});
    return {};
}

// The file QSaveFile replaces: the end of a chain of symbolic links, so that the links stay. Empty for a
// loop, where QSaveFile would replace the link itself by a plain file.
QString FinalPath(const QString &path)
{
    QString at = path;
    for (int links = 0; links < 40; ++links) { // the kernel's own limit
        const QFileInfo info(at);
        if (!info.isSymLink())
            return at;
        at = info.symLinkTarget();
    }
    return {};
}

} // namespace

QString SaveSettingChanges(const QString &path, const QList<SettingChange> &changes)
{
    for (const SettingChange &change : changes) {
        QString refusal = Refusal(change);
        if (!refusal.isEmpty())
            return refusal;
    }
    if (changes.isEmpty())
        return {};

    const QString finalPath = FinalPath(path);
    if (finalPath.isEmpty())
        return QStringLiteral("%1: cannot write: a loop of symbolic links").arg(path);
    // Not QFile::exists(), which holds for a dangling link.
    const bool exists = QFileInfo::exists(finalPath);
    QFile file(path);
    QByteArray before;
    if (exists) {
        // Not in text mode: the bytes go back as they came.
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        before = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        file.close();
    }

    QList<Line> lines = SplitLines(before);
    // Added lines end like the first line of the file.
    const QByteArray newline = lines.isEmpty() || lines.first().end.isEmpty() ? "\n" : lines.first().end;
    for (const SettingChange &change : changes) {
        QString problem = Apply(lines, change, newline);
        if (!problem.isEmpty())
            return problem;
    }
    QByteArray after;
    for (const Line &line : std::as_const(lines))
        after += line.text + line.end;
    if (exists && after == before)
        return {};

    const QString dir = QFileInfo(finalPath).absolutePath();
    if (!exists && !QDir().mkpath(dir))
        return QStringLiteral("%1: cannot create the directory %2").arg(path, dir);
    // QSaveFile follows symbolic links and replaces the target, with its temporary file beside the target, so
    // a link (say into a dotfiles repository) stays; it also gives the new file the old one's permissions.
    // Unbuffered, so that a short write (a full disk) is seen here: a buffered flush at commit takes a
    // partial write for success, and the old file would be replaced by a cut one.
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("%1: cannot write: %2").arg(path, save.errorString());
    if (save.write(after) != after.size() || !save.commit()) {
        const QString reason = save.errorString();
        save.cancelWriting();
        return QStringLiteral("%1: cannot write: %2").arg(path, reason);
    }
    return {};
}
