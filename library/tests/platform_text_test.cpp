#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "filemode.h"
#include "filesizelimit.h"
#include "platform/datetime.h"
#include "platform/textcodec.h"

namespace {

TEST(PlatformText, Cp1252RoundTripOfTheSpecialCharacters)
{
    // € is 0x80 only in 1252 (Latin-1 would lose it); µ ä ß are the Latin-1 codes.
    const QString text = QString::fromUtf8("€µäßÄÖÜ„“–");
    const QByteArray bytes = platform::toCp1252(text);
    EXPECT_EQ(bytes, QByteArray("\x80\xB5\xE4\xDF\xC4\xD6\xDC\x84\x93\x96"));
    EXPECT_EQ(platform::fromCp1252(bytes), text);

    // Every byte survives the way through QString and back.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(platform::toCp1252(platform::fromCp1252(all)), all);

    // The five unused codes read as the C1 characters of the same value.
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        const QString s = platform::fromCp1252(QByteArray(1, static_cast<char>(b)));
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.at(0).unicode(), b);
    }
    // Characters 1252 lacks become '?', one byte each.
    EXPECT_EQ(platform::toCp1252(QString(QChar(0x0100)) + QChar(0x263A) + QChar(0x0080)), QByteArray("???"));
}

TEST(PlatformText, SplitLinesAtAnyLineEnd)
{
    EXPECT_EQ(platform::splitLines(QStringLiteral("a\r\nb\rc\nd")),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(platform::splitLines(QStringLiteral("a\r\n")), QStringList({QStringLiteral("a")}));
    EXPECT_EQ(platform::splitLines(QStringLiteral("a\r\n\r\n")), QStringList({QStringLiteral("a"), QString()}));
    EXPECT_EQ(platform::splitLines(QStringLiteral("\n\r")), QStringList({QString(), QString()}));
    EXPECT_TRUE(platform::splitLines(QString()).isEmpty());
    EXPECT_EQ(platform::joinLinesCrLf({QStringLiteral("a"), QString()}), QStringLiteral("a\r\n\r\n"));
}

TEST(PlatformText, FileIsWrittenAndReadAs1252)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    const QString text = QString::fromUtf8("[Preis]\r\nWert=5 €\r\nStrom=3 µA\r\n");
    ASSERT_TRUE(platform::writeCp1252File(path, text));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Preis]\r\nWert=5 \x80\r\nStrom=3 \xB5" "A\r\n"));
    QString back;
    ASSERT_TRUE(platform::readCp1252File(path, &back));
    EXPECT_EQ(back, text);
    EXPECT_FALSE(platform::readCp1252File(dir.filePath(QStringLiteral("missing.ini")), &back));
}

// A file written whole: over a full disk at several sizes the write fails with its German reason
// and an older file stays as it was, with nothing beside it; written whole, a replaced file
// keeps its permissions or gets those of a new file, as asked; a link names the file written.
TEST(PlatformWholeFile, WholeOrNotThereWithTheAskedPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ganz.txt"));
    const QString text(5000, u'x');
    const QByteArray alt("alt\r\n");
    ASSERT_TRUE(testing_support::olderFile(path, 0644, alt));
    for (const long long grenze : {0LL, 1LL, 2500LL, 4999LL}) {
        QString grund;
        {
            testing_support::FileSizeLimit voll(grenze);
            EXPECT_FALSE(platform::writeCp1252File(path, text, platform::FilePermissions::KeepOld, &grund)) << grenze;
        }
        EXPECT_EQ(grund, QString::fromUtf8("Schreibfehler (Datenträger voll?)")) << grenze;
        QString back;
        ASSERT_TRUE(platform::readCp1252File(path, &back));
        EXPECT_EQ(back, QString::fromLatin1(alt));
        EXPECT_EQ(testing_support::folderEntries(dir.path()), QStringList{"ganz.txt"});
    }

    const testing_support::Umask umask(022);
    struct Fall {
        platform::FilePermissions rechte;
        int vorher, nachher;   // -1: no older file
    } faelle[] = {
        {platform::FilePermissions::KeepOld, 0640, 0640},
        {platform::FilePermissions::KeepOld, -1, 0644},
        {platform::FilePermissions::OfNewFile, 0600, 0644},
        {platform::FilePermissions::OfNewFile, 0666, 0644},
        {platform::FilePermissions::OfNewFile, -1, 0644},
    };
    for (const Fall &f : faelle) {
        ASSERT_TRUE(testing_support::olderFile(path, f.vorher));
        ASSERT_TRUE(platform::writeCp1252File(path, text, f.rechte));
        EXPECT_EQ(testing_support::fileMode(path), f.nachher) << int(f.rechte) << " " << f.vorher;
    }

    const QString link = dir.filePath(QStringLiteral("verweis.txt"));
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(platform::writeCp1252File(link, QStringLiteral("neu")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QString back;
    ASSERT_TRUE(platform::readCp1252File(path, &back));
    EXPECT_EQ(back, QStringLiteral("neu"));
}

TEST(PlatformDateTime, DayNumbers)
{
    EXPECT_EQ(platform::encodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(platform::encodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(platform::encodeDate(2099, 12, 31), 73050.0);
    EXPECT_EQ(platform::kNoDate, 73050.0);
    EXPECT_THROW(platform::encodeDate(2023, 2, 29), std::invalid_argument);
    TDateTime d = 0;
    EXPECT_FALSE(platform::tryEncodeDate(2024, 13, 1, &d));
    EXPECT_FALSE(platform::tryEncodeTime(24, 0, 0, 0, &d));
    EXPECT_FALSE(platform::tryEncodeTime(0, 60, 0, 0, &d));

    // Encode and decode round trip, also just before midnight (no carry into the next day).
    TDateTime t = 0;
    ASSERT_TRUE(platform::tryEncodeTime(23, 59, 59, 999, &t));
    const TDateTime when = platform::encodeDate(2024, 2, 29) + t;
    EXPECT_EQ(platform::toQDate(when), QDate(2024, 2, 29));
    EXPECT_EQ(platform::toQTime(when), QTime(23, 59, 59, 999));
    EXPECT_EQ(platform::toQDateTime(when), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
    ASSERT_TRUE(platform::tryEncodeTime(12, 0, 0, 0, &t));
    EXPECT_EQ(t, 0.5);
    EXPECT_EQ(platform::fromQDateTime(QDateTime(QDate(2024, 1, 31), QTime(12, 0))),
              platform::encodeDate(2024, 1, 31) + 0.5);
    EXPECT_EQ(platform::fromQDate(QDate(2099, 12, 31)), platform::kNoDate);
}

}  // namespace
