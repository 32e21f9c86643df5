// Notebook files read back: what the program wrote comes back byte for byte;
// what other writers spell differently is understood; what is not a notebook
// is refused.

#include "notebook/notebook_json.h"
#include "notebook/notebook_reader.h"

#include <set>

#include <gtest/gtest.h>

namespace velnarod::notebook {
namespace {

// Takes the source by value and moves it into the cell. ExecutionCount and Outputs keep their
// defaults, so a test that needs them sets them afterwards.
Cell cell(const char* type, const char* id, std::vector<std::string> source) {
    Cell c;
    c.CellType = type;
    c.Id = id;
    c.Source = std::move(source);
    return c;
}

Output output(const char* type) {
    Output o;
    o.OutputType = type;
    return o;
}

TEST(NotebookReaderTest, WhatTheProgramWritesComesBackByteForByte) {
    Notebook doc;
    Cell code = cell("code", "0a1b2c3d", {"import math\n", "print(math.pi)"});
    code.ExecutionCount = 3;
    Output stream = output("stream");
    stream.Name = "stdout";
    stream.Text = "3.14\n";
    Output result = output("execute_result");
    result.ExecutionCount = 3;
    // Data maps a MIME type to its content. The single quotes are part of the text, as in the repr
    // of a Python string.
    result.Data = {{"text/plain", "'x'"}};
    Output image = output("display_data");
    image.Data = {{"image/png", "iVBORw0KGgo="}, {"text/plain", "<Figure>"}};
    image.Metadata = {{"image/png", {{"width", 640}}}};
    Output error = output("error");
    error.EName = "ValueError";
    error.EValue = "bad";
    error.Traceback = {"line 1", "line 2"};
    // The outputs are copied here and the cell is copied into doc.Cells below, so each must be
    // complete before its copy is taken; a later change to image, for instance, would not reach
    // the document.
    code.Outputs = {stream, result, image, error};
    doc.Cells = {cell("markdown", "ffffffff", {"# 标题\n", "text"}), code,
                 cell("code", "12345678", {})};

    const auto bytes = marshalNotebook(doc);
    ASSERT_TRUE(bytes);
    const auto read = parseNotebook(*bytes);
    ASSERT_TRUE(read) << read.error().text();
    // Compares a second writing with the first instead of comparing fields: whatever the reader
    // drops or alters, and the writer puts out, shows up as different bytes. If the second writing
    // fails, value_or gives an empty string, which fails the comparison without throwing.
    EXPECT_EQ(marshalNotebook(*read).value_or(""), *bytes);
}

TEST(NotebookReaderTest, OtherWritersSpellingsAreUnderstood) {
    // The first cell has a number as its id and its source as one string, while its stream text is
    // a list, the reverse of what Cell and Output hold.
    const auto read = parseNotebook(R"({"nbformat": 4, "nbformat_minor": 2, "metadata": {},
        "cells": [
          {"cell_type": "code", "id": 7, "source": "a = 1\nb = 2\n", "metadata": {},
           "execution_count": null,
           "outputs": [{"output_type": "stream", "name": "stdout", "text": ["1\n", "2\n"]}]},
          {"cell_type": "markdown", "id": "aaaaaaaa", "source": ["x"], "metadata": {}},
          {"cell_type": "markdown", "id": "aaaaaaaa", "source": [], "metadata": {}}
        ]})");
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(read->Cells.size(), 3u);
    // One string is cut after each line feed and the line feed stays with its line. The one at the
    // very end adds no empty third piece.
    EXPECT_EQ(read->Cells[0].Source, (std::vector<std::string>{"a = 1\n", "b = 2\n"}));
    EXPECT_FALSE(read->Cells[0].ExecutionCount);
    ASSERT_EQ(read->Cells[0].Outputs.size(), 1u);
    EXPECT_EQ(read->Cells[0].Outputs[0].Text, "1\n2\n");
    // Missing and repeated ids are replaced, so that every id is unique.
    std::set<std::string> ids;
    for (const Cell& c : read->Cells) {
        EXPECT_EQ(c.Id.size(), 8u) << c.Id;
        ids.insert(c.Id);
    }
    EXPECT_EQ(ids.size(), 3u);
    // The first cell with a repeated id keeps it and the later one gets a new id, so ids change
    // only where they must.
    EXPECT_EQ(read->Cells[1].Id, "aaaaaaaa");
}

TEST(NotebookReaderTest, WhatIsNotANotebookIsRefused) {
    // The cases go from no JSON at all, through a wrong top level or format number, to single
    // cells that lack a field or hold one of the wrong type. One bad cell is enough to refuse the
    // whole file.
    for (const char* text : {
             "",
             "not json",
             "[]",
             R"({"nbformat": 3, "cells": []})",
             R"({"nbformat": 4})",
             R"({"nbformat": 4, "cells": [1]})",
             R"({"nbformat": 4, "cells": [{"cell_type": "code"}]})",
             R"({"nbformat": 4, "cells": [{"source": "x"}]})",
             R"({"nbformat": 4, "cells": [{"cell_type": {}, "source": "x"}]})",
             R"({"nbformat": 4, "cells": [{"cell_type": "code", "source": [1]}]})",
         }) {
        const auto read = parseNotebook(text);
        ASSERT_FALSE(read) << text;
        // Broken JSON and valid JSON of the wrong shape give the same kind, so a caller needs to
        // handle only one.
        EXPECT_EQ(read.error().kind(), ErrorKind::InvalidReply) << text;
    }
}

}  // namespace
}  // namespace velnarod::notebook
