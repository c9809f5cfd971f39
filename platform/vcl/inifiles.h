// Settings files of sections and "Key=value" lines.
#pragma once

#include <memory>
#include <string>

#include "vcl/classes.h"

class TIniFile : public TObject {
public:
    // The file need not exist; it is made, folder included, when a value is written.
    explicit TIniFile(const std::string& fileName);
    ~TIniFile() override;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return file_name_; }
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& fallback) const;
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    std::int64_t ReadInteger(const std::string& section, const std::string& ident, std::int64_t fallback) const;
    void WriteInteger(const std::string& section, const std::string& ident, std::int64_t value);
    bool ValueExists(const std::string& section, const std::string& ident) const;
    // Writes what was changed to the file now (it is also written when the object goes); false
    // when the file could not be written.
    bool UpdateFile();

private:
    struct Impl;
    std::string file_name_;
    std::unique_ptr<Impl> d_;
};

// The program's own settings file of that name in the user's configuration folder:
// $XDG_CONFIG_HOME/framorix/<name>, or ~/.config/framorix/<name> without that variable.
std::string UserConfigFileName(const std::string& name);
