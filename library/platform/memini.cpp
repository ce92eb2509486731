/*
 * Holds an INI file as a list of sections, each a list of parsed lines that keep their raw text,
 * so text() rebuilds the file unchanged apart from the keys written. The constructor reads the
 * file and parse splits it into sections and lines. Lookups walk the sections in file order
 * through findKey and sameName. Writes change or insert lines in place, and save writes text()
 * back unless the load failed.
 */
#include "platform/memini.h"

#include <QFileInfo>

#include "platform/textcodec.h"

namespace platform {
namespace {

// Only a to z are folded; other letters, accented ones among them, stay as they are, so their case
// still matters in names.
char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool sameName(const QString &a, const QString &b)
{
    // Folding keeps one character for each character, so names of different lengths can never
    // match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upperAscii(a.at(i).unicode()) != upperAscii(b.at(i).unicode()))
            return false;
    return true;
}

bool isBlankChar(QChar c)
{
    // Space and every control character, tab and CR included, count as blank.
    return c.unicode() <= 0x20;
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankChar(s.at(b)))
        ++b;
    while (e > b && isBlankChar(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

bool isBlankLine(const QString &s)
{
    for (QChar c : s)
        if (!isBlankChar(c))
            return false;
    return true;
}

}  // namespace

MemIniFile::MemIniFile(const QString &fileName) : fileName_(fileName)
{
    // sections_[0] is always there, so key lines before any header have a section to join and
    // back() in parse and writeString always has an element.
    sections_.push_back(Section{});
    // The file is opened without asking first whether it exists: while another program renames
    // its new copy over the file, a status query of the name can meet the old file just as it
    // is unlinked and report it missing, whereas an open always finds one of the two whole
    // files. Only a file that cannot be opened and is not there counts as missing.
    QString content;
    if (readCp1252File(fileName_, &content)) {
        parse(content);
        return;
    }
    if (QFileInfo::exists(fileName_))
        loadFailed_ = true;
}

void MemIniFile::parse(const QString &content)
{
    const QStringList lines = splitLines(content);
    for (const QString &raw : lines) {
        const QString t = trimBlanks(raw);
        if (t.startsWith(u'[')) {
            qsizetype close = t.indexOf(u']');
            if (close < 0)
                close = t.size();
            Section s;
            s.name = trimBlanks(t.mid(1, close - 1));
            // The raw header line is kept, so text() writes it back with its own spacing and with
            // anything that follows "]".
            s.header = raw;
            s.hasHeader = true;
            sections_.push_back(std::move(s));
            continue;
        }
        Line line;
        line.raw = raw;
        const qsizetype eq = raw.indexOf(u'=');
        // eq > 0 needs something before "="; a line like " = x" passes here but is dropped below,
        // because its trimmed key is empty.
        if (eq > 0 && !t.startsWith(u';') && !t.startsWith(u'#')) {
            const QString key = trimBlanks(raw.left(eq));
            if (!key.isEmpty()) {
                line.isKey = true;
                line.key = key;
                // The value is not trimmed, so "a = 1" reads as " 1".
                line.value = raw.mid(eq + 1);
            }
        }
        sections_.back().lines.push_back(std::move(line));
    }
}

const MemIniFile::Line *MemIniFile::findKey(const QString &section, const QString &key) const
{
    for (const Section &s : sections_) {
        // The search does not stop at the first matching section: a later piece is searched when
        // an earlier one lacks the key.
        if (!sameName(s.name, section))
            continue;
        for (const Line &l : s.lines)
            if (l.isKey && sameName(l.key, key))
                return &l;
    }
    return nullptr;
}

MemIniFile::Line *MemIniFile::findKey(const QString &section, const QString &key)
{
    // The non-const overload reuses the const search; the const_cast only removes the const that
    // the static_cast added.
    return const_cast<Line *>(static_cast<const MemIniFile *>(this)->findKey(section, key));
}

bool MemIniFile::sectionExists(const QString &section) const
{
    for (const Section &s : sections_)
        if ((s.hasHeader || !s.lines.empty()) && sameName(s.name, section))
            return true;
    return false;
}

bool MemIniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) != nullptr;
}

QString MemIniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Line *l = findKey(section, key);
    return l ? l->value : def;
}

void MemIniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (Line *l = findKey(section, key)) {
        l->value = value;
        // The line is rebuilt from the trimmed key, so any spacing around "=" in the file is lost
        // for this key.
        l->raw = l->key + u'=' + value;
        return;
    }
    Line line;
    line.isKey = true;
    line.key = key;
    line.value = value;
    line.raw = key + u'=' + value;

    // The first piece of the section, when it exists, takes the new key at its end.
    Section *target = nullptr;
    for (Section &s : sections_)
        if (sameName(s.name, section) && (s.hasHeader || s.name.isEmpty())) {
            target = &s;
            break;
        }
    if (!target) {
        Section &last = sections_.back();
        // When only the empty nameless part exists, the new section starts the file with no blank
        // line before it.
        const bool fileEmpty = sections_.size() == 1 && last.lines.empty();
        const bool endsBlank = !last.lines.empty() && isBlankLine(last.lines.back().raw);
        if (!fileEmpty && !endsBlank)
            last.lines.push_back(Line{});  // one blank line before the new section
        Section s;
        s.name = section;
        // The header uses the name as the caller gave it, so its letter case is that of this
        // writeString call.
        s.header = u'[' + section + u']';
        s.hasHeader = true;
        sections_.push_back(std::move(s));
        target = &sections_.back();
    }
    auto pos = target->lines.end();
    // Steps back over blank non-key lines at the section's end: for lines "a=1" and "", the new
    // key goes between them, keeping the blank line as a separator.
    while (pos != target->lines.begin() && !(pos - 1)->isKey && isBlankLine((pos - 1)->raw))
        --pos;
    target->lines.insert(pos, std::move(line));
}

QStringList MemIniFile::readSections() const
{
    QStringList out;
    for (const Section &s : sections_) {
        if (!s.hasHeader)
            continue;
        bool seen = false;
        for (const QString &n : out)
            if (sameName(n, s.name)) {
                seen = true;
                break;
            }
        if (!seen)
            out << s.name;
    }
    return out;
}

QStringList MemIniFile::readSection(const QString &section) const
{
    QStringList out;
    for (const Section &s : sections_) {
        if (!sameName(s.name, section))
            continue;
        for (const Line &l : s.lines) {
            if (!l.isKey)
                continue;
            bool seen = false;
            for (const QString &n : out)
                if (sameName(n, l.key)) {
                    seen = true;
                    break;
                }
            if (!seen)
                out << l.key;
        }
    }
    return out;
}

void MemIniFile::eraseSection(const QString &section)
{
    // The loop starts after sections_[0], so the nameless part is never removed; it is only
    // emptied below when "" is erased.
    for (auto it = sections_.begin() + 1; it != sections_.end();) {
        if (sameName(it->name, section))
            it = sections_.erase(it);
        else
            ++it;
    }
    if (sameName(sections_.front().name, section))
        sections_.front().lines.clear();
}

void MemIniFile::deleteKey(const QString &section, const QString &key)
{
    for (Section &s : sections_) {
        if (!sameName(s.name, section))
            continue;
        for (auto it = s.lines.begin(); it != s.lines.end();) {
            if (it->isKey && sameName(it->key, key))
                it = s.lines.erase(it);
            else
                ++it;
        }
    }
}

QString MemIniFile::text() const
{
    QString out;
    for (const Section &s : sections_) {
        if (s.hasHeader) {
            out += s.header;
            out += QLatin1String("\r\n");
        }
        for (const Line &l : s.lines) {
            out += l.raw;
            out += QLatin1String("\r\n");
        }
    }
    return out;
}

bool MemIniFile::save()
{
    if (loadFailed_)
        return false;
    return writeCp1252File(fileName_, text());
}

}  // namespace platform
