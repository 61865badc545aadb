/*
 * Supplies the item grid's fixed look and its designed column set, which layout loading checks
 * files against. Colours and fonts are built fresh on each call, and acceptsTyping names the only
 * fields a supplier may type into.
 */
#include "app/grid_columns.h"

#include "proposal/tables/field_names.h"

using namespace orcavix;

namespace gridcolors {
QColor info()
{
    return QColor(255, 255, 225);
}
QColor window()
{
    return QColor(Qt::white);
}
QColor moneyGreen()
{
    return QColor(192, 220, 192);
}
} // namespace gridcolors

namespace gridfonts {
QFont cell()
{
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(8);
    f.setBold(true);
    return f;
}

QFont title()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}
} // namespace gridfonts

bool acceptsTyping(const QString &field)
{
    // True only for Valor, ValorTotal and Marca; any other name, including one the grid does not
    // know, gives false.
    return field == QLatin1String(fields::Valor) || field == QLatin1String(fields::ValorTotal) ||
           field == QLatin1String(fields::Marca);
}

QVector<GridColumn> designedColumns()
{
    using namespace gridcolors;
    // Entries follow GridColumn's member order: field, title, width, colour, readOnly, visible.
    // Only Valor starts editable, on the window colour. ValorTotal and Marca start read-only even
    // though acceptsTyping allows them, so they can be made editable only through a loaded layout.
    return {
        {fields::Item, QStringLiteral("Item"), 30, info(), true, true},
        {fields::DescProd, QStringLiteral("Descrição do Produto/Serviço"), 330, info(), true, true},
        {fields::Un, QStringLiteral("Unidade"), 45, info(), true, true},
        {fields::Qtde, QStringLiteral("Quantidade"), 60, info(), true, true},
        {fields::Valor, QStringLiteral("Valor"), 70, window(), false, true},
        {fields::ValorTotal, QStringLiteral("ValorTotal"), 85, info(), true, true},
        {fields::Marca, QStringLiteral("Marca"), 220, info(), true, true},
    };
}
