/*
 * Builds the about message (caption, information icon, a version line, then the description and
 * licence text) and shows it modally through the dialog provider's message call.
 */
#include "app/about_box.h"

#include "resources/version.h"

namespace aboutbox {

dialogs::Message message()
{
    dialogs::Message m;
    m.caption = QStringLiteral("Sobre o Orcavix");
    m.icon = dialogs::Icon::Information;
    // The version constant fills %1 and is followed by a blank line, so the description starts as
    // its own paragraph.
    m.text =
        QStringLiteral("Orcavix versão %1\n\n").arg(QString::fromUtf8(orcavix::kVersion)) +
        QStringLiteral(
            "O Orcavix é o Sistema de Digitação de Propostas: com ele o fornecedor abre o "
            "arquivo XML de proposta entregue pelo órgão que faz a licitação, informa o preço "
            "de cada item e a marca quando pedida, preenche os seus dados, salva tudo no mesmo "
            "arquivo e imprime a proposta num formulário A4.\n\n"
            "Programa livre, sob a licença MIT: pode ser usado, copiado, modificado e "
            "distribuído à vontade, sem garantia de nenhum tipo. Copyright (c) 2026 "
            "The Orcavix authors.");
    return m;
}

void show(QWidget *parent)
{
    // A fresh message is built for each call, so its text always carries the version compiled in.
    dialogs::provider().message(parent, message());
}

} // namespace aboutbox
