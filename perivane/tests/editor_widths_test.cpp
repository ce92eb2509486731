// The order editor shows its fields' texts whole: the data folder, the generator configuration
// and the grid's headers are not cut.
#include "editor_fixture.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>

#include "udmhtrb_types.h"

namespace {

// The width a line edit has for its text: its contents less its frame, text margins and the
// 2 px it keeps free either side of the text.
int textBreite(const QLineEdit *e)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    return r.width() - m.left() - m.right() - 4;
}

::testing::AssertionResult zeigtGanz(const QLineEdit *e)
{
    const int noetig = e->fontMetrics().horizontalAdvance(e->text());
    const int da = textBreite(e);
    if (noetig <= da)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << e->objectName().toStdString() << " shows \"" << e->text().toStdString()
                                         << "\" in " << da << " px of the " << noetig << " px it needs";
}

}  // namespace

// The demo's longest data folder (a user id of 10 digits and the checkout's tag) and every
// generator configuration, in the editor as it opens, with every editor in sight.
TEST_F(EditorTest, FieldsShowTheirWholeTexts)
{
    const QString pfad = QStringLiteral("/tmp/reri-demo-4294967294-0123abcd/Data");
    for (const QString &gen : GenKonfig_Texte) {
        SCOPED_TRACE(gen.toStdString());
        exec("DELETE FROM AUFTRAEGE");
        const int key = auftrag("RERI15-LAUF", "Versuch aktiv");
        exec("UPDATE AUFTRAEGE SET DATENPFAD = :P, GENERATORKONFIG = :G WHERE AUFTRAGKEY = :K",
             {{"P", pfad}, {"G", gen}, {"K", key}});
        oeffnen();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fo.get()));
        auto *datenpfad = w<QLineEdit>("EdDatenpfad");
        auto *genkonfig = w<QComboBox>("edGenkonfig");
        ASSERT_EQ(datenpfad->text(), pfad);
        ASSERT_EQ(genkonfig->currentText(), gen);
        EXPECT_TRUE(zeigtGanz(datenpfad));
        EXPECT_TRUE(zeigtGanz(genkonfig->lineEdit()));
        // The editors lie side by side in the window as it opens, none out of sight.
        auto *editoren = w<QScrollArea>("ScrollBox");
        EXPECT_LE(editoren->widget()->width(), editoren->viewport()->width());
        fo.reset();
        dm.reset();
    }
}

// Every visible header of the order grid is as wide as its caption needs.
TEST_F(EditorTest, GridHeadersAreNotCut)
{
    auftrag("M1", "Angelegt");
    oeffnen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fo.get()));
    QHeaderView *kopf = w<QTableView>("AuftraegeGrid")->horizontalHeader();
    ASSERT_GT(kopf->count(), 0);
    for (int i = 0; i < kopf->count(); ++i) {
        if (kopf->isSectionHidden(i))
            continue;
        const QString titel = kopf->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_GE(kopf->sectionSize(i), kopf->sectionSizeHint(i)) << titel.toStdString();
    }
}
