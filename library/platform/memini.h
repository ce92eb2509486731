#pragma once
// An INI settings file held in memory as a whole, keeping the file's own layout.
//
// Text rules:
// - The file is Windows-1252 text; lines may end in CR LF, CR or LF, the last line needs none.
// - A section line is a line whose first non-blank character is "[": the name is the text up to
//   the first "]" (to the end of the line when there is none), without surrounding blanks.
// - A key line is any other line with "=" after at least one non-blank character; the key is
//   the text before the first "=" without surrounding blanks, the value everything after it,
//   exactly as it stands (blanks included). Lines beginning with ";" or "#" are comments.
// - Comments, blank lines and lines of no meaning stay where they are and are written back
//   unchanged; key lines before the first section belong to the nameless section "".
// - Section and key names are compared ignoring the letter case of the ASCII letters.
// - Duplicates: a section that occurs twice is one section in two pieces, searched in file
//   order; of a key that occurs twice the first one is read and written.
// - A new key goes at the end of its section (before the blank lines that end it); a new
//   section goes at the end of the file, after one blank line.
// - save() writes the whole copy with CR LF line ends, through a new file that then replaces
//   the old one, so that a reader never sees half a file.
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

class MemIniFile {
public:
    // Loads the whole file. A missing file gives an empty copy; a file that exists but cannot be
    // read gives an empty copy too, and loadFailed() tells so.
    explicit MemIniFile(const QString &fileName);

    const QString &fileName() const { return fileName_; }
    // The file existed but could not be read. save() then refuses to overwrite it.
    bool loadFailed() const { return loadFailed_; }

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    // The value of the first key of that name in the section, or def when there is none.
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Changes the first key of that name, or adds the key (and the section when needed).
    void writeString(const QString &section, const QString &key, const QString &value);

    // Section names in file order, each once, in the letter case of their first occurrence.
    QStringList readSections() const;
    // Key names of a section in file order, each once.
    QStringList readSection(const QString &section) const;

    // Removes every occurrence of the section with its keys and the lines inside it.
    void eraseSection(const QString &section);
    // Removes every line of that key in the section.
    void deleteKey(const QString &section, const QString &key);

    // The text that save() writes (CR LF after every line).
    QString text() const;
    // Writes the whole copy to fileName(); false when it could not be written (or the file
    // could not be read at load time, so that saving would lose its content).
    bool save();

private:
    struct Line {
        QString raw;        // the line as it stands in the file (rebuilt after a write)
        QString key;        // key name when isKey
        QString value;      // value when isKey
        bool isKey = false;
    };
    struct Section {
        QString name;
        QString header;     // the section line; empty for the nameless part before any section
        bool hasHeader = false;
        std::vector<Line> lines;
    };

    void parse(const QString &content);
    Line *findKey(const QString &section, const QString &key);
    const Line *findKey(const QString &section, const QString &key) const;

    QString fileName_;
    bool loadFailed_ = false;
    std::vector<Section> sections_;  // sections_[0] is the nameless part before the first section
};

}  // namespace platform
