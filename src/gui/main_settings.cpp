/*
 * Loads and saves the main window's options through QSettings, under the organisation and
 * application names. Every value is optional: a missing or unreadable value reads as nullopt, and
 * a nullopt is not written, so the stored value stays as it was. Flags are stored as the integers
 * 0 and 1 and read back through ReadInt.
 */
#include "gui/main_settings.h"

#include <QSettings>
#include <QVariant>

#include "gui/settings_keys.h"

namespace vorlind {
namespace {

namespace keys = settings_keys;

QSettings OpenStore() {
  return QSettings(QString::fromLatin1(keys::kOrganization),
                   QString::fromLatin1(keys::kApplication));
}

// A whole number, stored natively or as text (the ini format keeps everything as text).
std::optional<int> ReadInt(const QSettings& store, const char* key) {
  const QVariant value = store.value(QString::fromLatin1(key));
  if (!value.isValid()) return std::nullopt;
  // Integer types are cut down to int. Text such as "12" parses to 12, while "abc" gives nullopt.
  // Any other type, a stored bool or double included, also gives nullopt.
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return static_cast<int>(value.toLongLong());
    case QMetaType::QString: {
      bool ok = false;
      const int number = value.toString().toInt(&ok);
      if (ok) return number;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> ReadMark(const QSettings& store, const char* key) {
  const std::optional<int> number = ReadInt(store, key);
  if (!number) return std::nullopt;
  // Any non-zero number is true, so "2" reads as true and "0" as false.
  return *number != 0;
}

std::optional<QString> ReadText(const QSettings& store, const char* key) {
  const QVariant value = store.value(QString::fromLatin1(key));
  if (!value.isValid()) return QString();  // a missing text reads as empty
  // A value of any other type reads as nullopt, not as empty.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

void WriteInt(QSettings& store, const char* key, const std::optional<int>& value) {
  if (value) store.setValue(QString::fromLatin1(key), *value);
}

void WriteMark(QSettings& store, const char* key, const std::optional<bool>& value) {
  // The flag is written as 1 or 0, so ReadMark reads it back through ReadInt in any storage
  // format.
  if (value) store.setValue(QString::fromLatin1(key), *value ? 1 : 0);
}

}  // namespace

std::optional<int> ReadStoredJobs() {
  const std::optional<int> jobs = ReadInt(OpenStore(), keys::kJobs);
  // Zero, negative or unreadable counts give nullopt; for example, 0 jobs reads as nullopt.
  if (jobs && *jobs >= 1) return jobs;
  return std::nullopt;
}

TStoredSettings ReadStoredSettings() {
  const QSettings store = OpenStore();
  TStoredSettings values;
  // When the store has no keys at all, KeyExists is false and every field stays as TStoredSettings
  // is constructed.
  values.KeyExists = !store.allKeys().isEmpty();
  if (!values.KeyExists) return values;
  values.Top = ReadInt(store, keys::kTop);
  values.Left = ReadInt(store, keys::kLeft);
  values.FileTypesIndex = ReadInt(store, keys::kFileTypes);
  values.DestinationPath = ReadText(store, keys::kDestinationPath);
  values.Size = ReadInt(store, keys::kSize);
  values.Convert = ReadMark(store, keys::kConvert);
  values.ExpView = ReadMark(store, keys::kExpView);
  values.CodecsIndex = ReadInt(store, keys::kCodecsIndex);
  values.BitRateIndex = ReadInt(store, keys::kBitRateIndex);
  values.Shuffle = ReadMark(store, keys::kShuffle);
  values.KeepStructure = ReadMark(store, keys::kKeepStructure);
  values.DeleteSource = ReadMark(store, keys::kDeleteSource);
  values.FillTight = ReadMark(store, keys::kFillTight);
  values.FillSpread = ReadMark(store, keys::kFillSpread);
  values.FillAlbums = ReadMark(store, keys::kFillAlbums);
  values.FillNoRepeats = ReadMark(store, keys::kFillNoRepeats);
  return values;
}

void WriteStoredSettings(const TStoredSettings& values) {
  QSettings store = OpenStore();
  WriteInt(store, keys::kTop, values.Top);
  WriteInt(store, keys::kLeft, values.Left);
  WriteInt(store, keys::kFileTypes, values.FileTypesIndex);
  // An engaged but empty path is still written, and it replaces the stored one.
  if (values.DestinationPath)
    store.setValue(QString::fromLatin1(keys::kDestinationPath), *values.DestinationPath);
  WriteInt(store, keys::kSize, values.Size);
  WriteMark(store, keys::kConvert, values.Convert);
  WriteInt(store, keys::kCodecsIndex, values.CodecsIndex);
  WriteInt(store, keys::kBitRateIndex, values.BitRateIndex);
  WriteMark(store, keys::kShuffle, values.Shuffle);
  WriteMark(store, keys::kExpView, values.ExpView);
  WriteMark(store, keys::kKeepStructure, values.KeepStructure);
  WriteMark(store, keys::kDeleteSource, values.DeleteSource);
  WriteMark(store, keys::kFillTight, values.FillTight);
  WriteMark(store, keys::kFillSpread, values.FillSpread);
  WriteMark(store, keys::kFillAlbums, values.FillAlbums);
  WriteMark(store, keys::kFillNoRepeats, values.FillNoRepeats);
  // sync writes to storage now rather than when the store is destroyed.
  store.sync();
}

}  // namespace vorlind
