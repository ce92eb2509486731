#pragma once
// String and conversion helpers shared by the whole suite. Free functions on texts;
// texts are taken by value and never changed in place.
#include <QChar>
#include <QString>
#include <cstdint>

#include "platform/datetime.h"

// Program-wide separators. The decimal separator is "," from start-up on; the list separator
// defaults to ";" and the controller sets it to "," before it reads a PLC reply.
extern QChar ListSeparator;
extern QChar DecimalSeparator;

// German Boolean texts in BoolToText once set (read from the settings at start-up).
extern bool Localized_Boolean;

// The five replaceable pairs of Boolean texts (false text, true text).
enum class BoolPair { FailPass = 0, InaktivAktiv = 1, English = 2, German = 3, AusEin = 4 };
QString BoolPairText(BoolPair pair, bool value);
void SetBoolPairText(BoolPair pair, bool value, const QString &text);

QString FormatTimeMs(TDateTime time);                 // "hh:mm:ss:zzz"
QString ExtractField(const QString &text, int n);     // n-th field at ListSeparator, from 1
int LeadingInt(const QString &text);
QString FilterControlChars(const QString &text);
int ExtractFieldInt(const QString &text, int n);
long double ParseFloat(const QString &text);          // throws std::invalid_argument on no number
QString FormatStamp(TDateTime time);                  // "yymmddhhnnss"
QString CsvToLines(const QString &text);
QString SplitCsv(const QString &text);                // the splitting routine behind CsvToLines
TDateTime ParseDate8(const QString &text);            // 31.12.2099 when empty, zero or bad
TDateTime ParseTime6(const QString &text);            // 0 when empty, zero or bad
QString PadRight(const QString &text, int width);
QString FormatFloatDec(int decimals, double value);
QString MakeIdentifier(const QString &text);
bool IsTrueText(const QString &text);
QString ReplaceFirstText(const QString &text, const QString &searched, const QString &replacement);
QString ReplaceAllText(const QString &text, const QString &searched, const QString &replacement);
QString BoolToText(bool value);
QString BoolToEnglish(bool value);
QString BoolToGerman(bool value);
QString WordToBitText(uint16_t value);
QString ZeroPad(int value, int width);
QString LinesToCsv(const QString &text);
QString MakeTextKey(const QString &text);
int BoolToInt(bool value);

// Trims characters up to and including the blank (0x00..0x20) at both ends.
QString TrimText(const QString &text);
// Upper-cases the ASCII letters only.
QString UpperAscii(const QString &text);
// Compares ignoring the letter case of the ASCII letters only.
bool SameText(const QString &a, const QString &b);
