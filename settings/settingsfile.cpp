#include "settingsfile.h"

#include "core/iniline.h"
#include "core/safewrite.h"
#include "core/smallfile.h"

#include <QByteArray>

#include <algorithm>

namespace {

// A line as it is on disk. A UTF-8 BOM stays in the text of the first line: nothing is ever put before it.
struct Line
{
    QByteArray text;
    QByteArray end; // "\n", "\r\n", or empty for a last line without one
};

// What the settings reader (ReadFile in settings.cpp) makes of a line: it reads the same rule. The reader
// splits at '\n' and decodes as here; the '\r' of a CRLF is white space to the rule, and fromUtf8 drops a
// leading BOM there as here.
IniLine Read(const QByteArray &text)
{
    return ReadIniLine(QString::fromUtf8(text));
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

// text, a setting line read as at, with written in place of its value. The key as spelt there, the
// spacing and a trailing comment stay byte for byte; white space after a value without a comment goes.
QByteArray Spliced(const QByteArray &text, const IniLine &at, const QByteArray &written)
{
    const QString line = QString::fromUtf8(text);
    const qsizetype bom = text.startsWith("\xEF\xBB\xBF") && !line.startsWith(QChar(0xFEFF)) ? 3 : 0;
    // Only a UTF-8 line is changed, so its text as read is its bytes.
    QByteArray before = text.left(bom + QStringView(line).left(at.valueStart).toUtf8().size());
    QByteArray after = text.sliced(bom + QStringView(line).left(at.valueEnd).toUtf8().size());
    if (at.commentStart < 0)
        after.clear();
    if (at.valueStart == at.valueEnd && !written.isEmpty() && before.endsWith('=') && before.size() >= 2 &&
        (before[before.size() - 2] == ' ' || before[before.size() - 2] == '\t'))
        before += ' '; // "Key =" had no value: "Key = value" rather than "Key =value"
    QByteArray result = before + written + after;
    while (written.isEmpty() && after.isEmpty() && (result.endsWith(' ') || result.endsWith('\t')))
        result.chop(1); // "Key =", no trailing blank
    return result;
}

// text, a setting line, with the change's value in place of its own and everything else kept (the key as
// spelt there, the spacing, a trailing comment). The value goes bare where it reads back so, else in
// double quotes (white space at its ends, a " ;" or " #" inside, quotes at its ends, an empty value
// before a comment). Empty if neither form reads back.
QByteArray SettingText(const QByteArray &text, const SettingChange &change)
{
    const IniLine at = Read(text);
    const QByteArray bare = change.value.toUtf8();
    for (const QByteArray &written : {bare, QByteArray("\"") + bare + '"'}) {
        QByteArray line = Spliced(text, at, written);
        const IniLine reading = Read(line);
        if (reading.kind == IniLine::Kind::Setting && reading.name == change.key &&
            reading.value == change.value)
            return line;
    }
    return {};
}

QString Apply(QList<Line> &lines, const SettingChange &change, const QByteArray &newline)
{
    QString unreadable =
        Reason(change, QStringLiteral(
                           "would not read back as given: neither bare nor in double quotes (a '\"' before "
                           "a ';' or '#' that follows white space ends a quoted value)"));
    qsizetype lastBlock = -1;   // the header of the section's last block
    qsizetype lastContent = -1; // its last setting or malformed line, else the header
    qsizetype found = -1;       // the key's last line in the section: the one the reader uses
    QString foundValue;
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const IniLine reading = Read(lines[i].text);
        if (reading.kind == IniLine::Kind::Section) {
            section = reading.name;
            if (section == change.section)
                lastBlock = lastContent = i;
        } else if (section == change.section &&
                   (reading.kind == IniLine::Kind::Setting || reading.kind == IniLine::Kind::Malformed)) {
            lastContent = i;
            // A line that is not UTF-8 is not read (its value would be garbled): it stays as it is,
            // byte for byte, and the value goes on a line of its own after it.
            if (reading.kind == IniLine::Kind::Setting && reading.name == change.key &&
                IsUtf8(lines[i].text)) {
                found = i;
                foundValue = reading.value;
            }
        }
    }

    if (found >= 0) {
        if (foundValue == change.value)
            return {}; // the line stays as the user wrote it
        const QByteArray text = SettingText(lines[found].text, change);
        if (text.isEmpty())
            return unreadable;
        lines[found].text = text;
        return {};
    }

    const QByteArray text = SettingText(change.key.toUtf8() + " =", change);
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
    const IniLine reading = Read(header);
    if (reading.kind != IniLine::Kind::Section || reading.name != change.section)
        return unreadable;
    if (!lines.isEmpty()) {
        if (lines.last().end.isEmpty())
            lines.last().end = newline;
        if (Read(lines.last().text).kind != IniLine::Kind::Blank)
            lines.append({{}, newline});
    }
    lines.append({header, newline});
    lines.append({text, newline});
    return {};
}

} // namespace

SettingChange ChangeOf(const Settings &settings, SettingKey key)
{
    return {SettingSection(key), SettingName(key), SettingText(settings, key)};
}

QList<SettingChange> SettingChanges(const Settings &before, const Settings &after)
{
    QList<SettingChange> changes;
    for (const SettingKey key : AllSettingKeys()) {
        if (SettingText(before, key) != SettingText(after, key))
            changes.append(ChangeOf(after, key));
    }
    std::sort(changes.begin(), changes.end(), [](const SettingChange &a, const SettingChange &b) {
        return std::pair(a.section, a.key) < std::pair(b.section, b.key);
    });
    return changes;
}

QString SaveSettingChanges(const QString &path, const QList<SettingChange> &changes)
{
    for (const SettingChange &change : changes) {
        QString refusal = Refusal(change);
        if (!refusal.isEmpty())
            return refusal;
    }
    if (changes.isEmpty())
        return {};

    // A FIFO or a device is refused before anything is opened.
    QString refusal = UserFileWriteRefusal(path);
    if (!refusal.isEmpty())
        return refusal;
    // Read as the settings reader reads it: what it will not read is not written either.
    const SmallFile file = ReadSmallFile(path, kSmallFileLimit);
    if (file.status == SmallFile::Status::Unreadable)
        return QStringLiteral("%1; nothing written").arg(file.problem);
    const bool exists = file.status == SmallFile::Status::Read;
    const QByteArray &before = file.bytes;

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

    return WriteUserFile(path, after, {kSmallFileLimit, true, file.identity});
}
