#pragma once

// A dealer database with a small catalogue and a translation database that
// ties design-program items to it, for the import tests.

#include "JobFileWriter.h"
#include "JobImport.h"

#include "model/testsupport/OrderTestFixture.h"

#include "core/schema/Schema.h"

#include <QFile>

namespace plankora::test {

class ImportTest : public OrderTest {
protected:
    void SetUp() override {
        OrderTest::SetUp();
        auto& d = ctx.Database();
        // A product of the hanger group whose stock lengths are told apart by length.
        d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name, DisplayInvAsLength) VALUES (31, 3, 'Rim strip', 1)");
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID) VALUES (310, '', 96, 31, 3)");
        ctx.ProductGroups().Refresh();

        auto x = schema::createDatabase(schema::Kind::Translation, inst.database() + "XltProd.stm");
        x.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID) VALUES (1, 'Joists', 1), (3, 'Hangers', 3)");
        x.execute("INSERT INTO ProductTranslationTable (VelstronID, IsCuttable, DisplayInvAsLength, LengthID, ProductID,"
                  " ProdTypeTranslationID, VelstronProductType) VALUES"
                  " (1101, 1, 0, NULL, 10, 1, 100),"   // joist, cut
                  " (1102, 1, 0, NULL, 11, 1, 200),"   // header, cut
                  " (2201, 1, 0, NULL, 10, 1, 100),"   // blocking, cut from the joist
                  " (3301, 0, 1, NULL, 31, 3, 100),"   // sold as a length of its product
                  " (4401, 0, 0, 300, 30, 3, 100),"    // sold as a stock length
                  " (5501, 1, 0, NULL, 99, 1, 100),"   // its product is not in the catalogue
                  " (1101, 1, 0, NULL, 11, 1, 100)");  // a second row of 1101: the first one counts
        x.execute("INSERT INTO HangerTranslation (VelstronID, ProductID, LengthID, ProdTypeTranslationID) VALUES"
                  " ('IUS2.56', 30, 301, 3), ('GONE', 30, 399, 3)");
        x.close();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = inst.root() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    JobWriterJob sampleJob() {
        JobWriterJob job;
        job.version = 687;
        job.comment = "Lot 12";
        JobWriterLevel first;
        first.name = "First Floor";
        first.levelNumber = 2;
        first.comment = "Stairs at grid B";
        first.products = {{1101, "Cf1", "Joist 9-1/2", 12, "120.03"},  {1102, "Hd2-A", "Header", 1, "10'"},
                          {2201, "Bk1", "Blocking", 3, "14.5"},        {2201, "Bk1", "Blocking", 2, "22.5"},
                          {3301, "Rm1", "Rim strip", 4, "100"},        {4401, "Am1", "Strap", 6, "0"},
                          {5501, "Cf9", "Joist gone", 1, "100"},       {9999, "Cf7", "Unknown joist", 2, "144"}};
        first.hangers = {{"H1", "IUS2.56", 24}, {"H2", "Unknown hanger", 5}, {"H3", "Not Found IUS", 1}};
        job.levels = {first};
        return job;
    }

    std::vector<ImportWarnings> shown;
    CJobImport importer(JobImportOptions options) {
        return CJobImport(ctx, options, [this](const ImportWarnings& w) { shown.push_back(w); });
    }
};

}  // namespace plankora::test
