// Writes a few notebooks with the program's own builder and writer, for the
// reference validator (validate_samples.py) to check.

#include "ai/driver.h"
#include "notebook/generator.h"
#include "notebook_file.h"
#include "platform/files.h"

#include <cstdio>
#include <string>

using namespace velnarod;

namespace {

// A reply as a model might give it, with the characters a writer can get wrong.
const std::string reply = "Here is your notebook.\n\n"
                          "```markdown\n# 数据分析 <Iris> & friends\n\nTab\there, "
                          "line\xe2\x80\xa8separator, bad byte \xff.\n```\n\n"
                          "```python\nimport pandas as pd\r\n\r\n"
                          "df = pd.DataFrame({\"a\": [1, 2]})\n"
                          "print(\"\\u00e9\", '\x01')\n```\n\n"
                          "```bash\npip install pandas\n```\n"
                          "```python\n```\n";

// Prints the file name and the error to stderr on failure and returns false instead of ending the
// program, so that main can go on to write the remaining samples.
bool save(const notebook::Generator& generator, const std::string& dir, const char* name) {
    const Status saved =
        services::saveNotebook(generator.GetNotebook(), platform::joinPath(dir, name));
    if (!saved) {
        std::fprintf(stderr, "%s: %s\n", name, saved.error().text().c_str());
    }
    return saved.has_value();
}

notebook::Output output(std::string type) {
    notebook::Output out;
    // The parameter is taken by value, so it can be moved into the new output without another
    // copy.
    out.OutputType = std::move(type);
    return out;
}

// Every kind of output a check keeps, as a run of the notebook gives them.
void addOutputs(notebook::Generator& generator) {
    // The indexes given to SetCellOutputs below count on the title cell that main adds first: with
    // the title at 0, these four cells are 1 to 4. Cell 4 gets no outputs, which leaves one code
    // cell in the sample that looks as if it had not been run.
    generator.AddCodeCell("print('hi')\n6 * 7");
    generator.AddCodeCell("plot()");
    generator.AddCodeCell("1/0");
    generator.AddCodeCell("never_run()");
    notebook::Output stream = output("stream");
    stream.Name = "stdout";
    stream.Text = "hi <&>\n";
    notebook::Output result = output("execute_result");
    // Matches the count given to SetCellOutputs for the same cell.
    result.ExecutionCount = 1;
    result.Data = {{"text/plain", "42"}};
    generator.SetCellOutputs(1, 1, {stream, result});
    notebook::Output image = output("display_data");
    image.Data = {{"image/png", "iVBORw0KGgo="}, {"text/plain", "<Figure>"}};
    image.Metadata = {{"needs_background", "light"}};
    generator.SetCellOutputs(2, 2, {image});
    notebook::Output error = output("error");
    error.EName = "ZeroDivisionError";
    error.EValue = "division by zero";
    // The escape bytes are the terminal colour codes of a real traceback; JSON allows them in a
    // string only in escaped form.
    error.Traceback = {"\x1b[0;31mZeroDivisionError\x1b[0m", "division by zero"};
    generator.SetCellOutputs(3, 3, {error});
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage ends with 2 and a failed save with 1, so a calling script can tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = save(*notebook::NewGenerator(), dir, "empty.ipynb");

    auto titled = notebook::NewGenerator();
    titled->AddTitleCell("AI Project", "");
    // The save stands before "&& ok" on purpose: the other way round, one failed sample would skip
    // the writing of all later ones.
    ok = save(*titled, dir, "title_only.ipynb") && ok;

    auto mixed = notebook::NewGenerator();
    mixed->AddTitleCell("鸢尾花 \"Iris\"", "Classify the\nIris data set");
    // Cells read from a reply and cells added directly end up in one notebook, so both ways of
    // adding are checked together.
    mixed->AddCellsFromAIResponse({ai::parseNotebookContent(reply)});
    mixed->AddCodeCell("print('builder')\n");
    mixed->AddMarkdownCell("*done*");
    ok = save(*mixed, dir, "mixed.ipynb") && ok;

    auto many = notebook::NewGenerator();
    // Even numbers give code and odd ones markdown: 150 cells of each, from "x = 0" to "Step 299".
    for (int i = 0; i < 300; ++i) {
        if (i % 2 == 0) {
            many->AddCodeCell("x = " + std::to_string(i));
        } else {
            many->AddMarkdownCell("Step " + std::to_string(i));
        }
    }
    ok = save(*many, dir, "many_cells.ipynb") && ok;

    auto checked = notebook::NewGenerator();
    checked->AddTitleCell("Checked", "");
    addOutputs(*checked);
    ok = save(*checked, dir, "with_outputs.ipynb") && ok;
    return ok ? 0 : 1;
}
