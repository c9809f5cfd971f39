/*
 * Keeps settings in a QSettings object in INI format, which holds the values in memory and writes
 * the file. Section and ident are joined into one QSettings key for each access, and writes go
 * through Put, which drops those that change nothing. Changes reach the file on UpdateFile, when
 * the object is destroyed, or when Qt syncs by itself from the event loop.
 */
#include "vcl/inifiles.h"

#include <cstdlib>

#include <QDir>
#include <QSettings>

struct TIniFile::Impl {
    explicit Impl(const QString& path) : settings(path, QSettings::IniFormat) {}
    QSettings settings;
};

namespace {

QString Key(const std::string& section, const std::string& ident)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(ident);
}

// A value the file holds already is not set again: the toolkit would write (and sync) the whole
// file for it.
void Put(QSettings& settings, const QString& key, const QString& value)
{
    // A missing key gives an invalid QVariant, so an empty string written to a new key is still
    // stored.
    const QVariant old = settings.value(key);
    if (old.isValid() && old.toString() == value)
        return;
    settings.setValue(key, value);
}

} // namespace

TIniFile::TIniFile(const std::string& fileName)
    : file_name_(fileName), d_(std::make_unique<Impl>(QString::fromStdString(fileName)))
{
}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& fallback) const
{
    const QVariant v = d_->settings.value(Key(section, ident));
    return v.isValid() ? v.toString().toStdString() : fallback;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value)
{
    Put(d_->settings, Key(section, ident), QString::fromStdString(value));
}

std::int64_t TIniFile::ReadInteger(const std::string& section, const std::string& ident, std::int64_t fallback) const
{
    bool ok = false;
    // A missing key reads as empty text, which does not convert, and neither does "12px"; both
    // give the fallback. Blanks around a number are dropped first.
    const qlonglong v = d_->settings.value(Key(section, ident)).toString().trimmed().toLongLong(&ok);
    return ok ? static_cast<std::int64_t>(v) : fallback;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, std::int64_t value)
{
    Put(d_->settings, Key(section, ident), QString::number(static_cast<qlonglong>(value)));
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const
{
    return d_->settings.contains(Key(section, ident));
}

bool TIniFile::UpdateFile()
{
    // The status is read after sync(), because it is the sync that finds out whether the file can
    // be written.
    d_->settings.sync();
    return d_->settings.status() == QSettings::NoError;
}

std::string UserConfigFileName(const std::string& name)
{
    QString base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG: a relative XDG_CONFIG_HOME does not count, as if it were unset.
    if (xdg != nullptr && xdg[0] == '/')
        base = QString::fromLocal8Bit(xdg);
    else
        base = QDir::homePath() + QStringLiteral("/.config");
    return (base + QStringLiteral("/framorix/") + QString::fromStdString(name)).toStdString();
}
