#pragma once
#include "desktop/window_store.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

// The settings file: one INI file per executable name in the user's
// configuration folder, section "Proposta".
struct ProposalSettings
{
    int decimais = 0;  // index of "Casas Decimais"
    int tipoValor = 0; // index of "Informar Valor"
};

class SettingsFile
{
public:
    explicit SettingsFile(QString path);
    // <configuration folder>/<executable base name>.ini
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // Reads both keys, 0 when absent or not a whole number. Throws
    // orcavix::Error naming the file when it is not a regular file within
    // the small files' limit, or cannot be read.
    ProposalSettings read() const;
    // Writes both keys; throws orcavix::Error "Não foi possível gravar o
    // arquivo de configurações "<path>": <why>".
    void write(const ProposalSettings &settings) const;

    // A window's place, in the section named after the window ("JanelaPrincipal"):
    // Esquerda, Topo, Largura, Altura and Maximizada. Nothing when a key is
    // missing or not a whole number, or the size is empty; throws as read().
    std::optional<windowplace::Place> readPlace(const QString &window) const;
    // Writes a window's place; throws as write().
    void writePlace(const QString &window, const windowplace::Place &place) const;

private:
    QString m_path;
};

// A stored INI integer: decimal, or hexadecimal after "0x"/"0X"; anything
// else gives `fallback`.
int iniInteger(const QString &text, int fallback);
// A stored choice index for a choice of `count` entries: below -1 becomes -1
// (nothing chosen), above the last becomes the last.
int clampChoice(int index, int count);

// The settings file as the windows' place store; a place that cannot be read
// is taken as none (the choices' reading says what is wrong with the file),
// one that cannot be written is given to `failed`.
windowplace::Store windowPlaceStore(QString settingsPath,
                                    std::function<void(const std::string &)> failed);
