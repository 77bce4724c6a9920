"""Checks the shipped question sources in data/questions/ and the spares in
data/questions/reserve/.

The game compares a reply with the stored answer byte for byte apart from
letter case, so an answer that can be typed in two ways, or that the question
itself gives away, spoils a turn as surely as a wrong fact. These checks catch
what can be caught mechanically: the text format, sizes, plain ASCII,
repeated questions, answers in the question and answers with more than one
obvious spelling.
"""

import os
import re
import sys
import unittest

CATEGORIES = ["BLUE", "LMAGENTA", "YELLOW", "BROWN", "GREEN", "LRED"]
TEXT_MAX = 80          # a text field holds 80 bytes and its zero
FIRST_DRAW = 51        # a turn's first draw reaches these records
ASKED = 102            # a second draw reaches these; records after them are never drawn
RESERVE = "reserve/"   # the spares of each category, in a file of the same name

NUMBER_WORDS = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
    "seventeen", "eighteen", "nineteen", "twenty", "thirty", "forty", "fifty",
    "sixty", "seventy", "eighty", "ninety", "hundred", "thousand", "million",
}
ARTICLES = ("the ", "a ", "an ")
# Words, or a single decimal number such as 3.14; one blank between words.
ANSWER_SHAPE = re.compile(r"[A-Za-z0-9]+( [A-Za-z0-9]+)*|[0-9]+\.[0-9]+")


class Entry:
    def __init__(self, line):
        self.line = line
        self.number = None
        self.question = None
        self.answer = None


def field(line):
    """The text after "Q:" or "A:" and the one blank that follows the colon."""
    rest = line[2:]
    return rest[1:] if rest.startswith(" ") else rest


def parse(text):
    """Entries and format errors of one question text, as the import reads it."""
    entries, errors = [], []
    current = None
    for no, line in enumerate(text.split("\n"), 1):
        if line.endswith("\r"):
            line = line[:-1]
        if not line.strip():
            if current is not None:
                errors.append(f"line {no}: blank line inside the entry of line {current.line}")
                current = None
            continue
        if line.startswith("#"):
            continue
        if line.startswith("["):
            if current is not None:
                errors.append(f"line {no}: number line inside the entry of line {current.line}")
            current = Entry(no)
            m = re.fullmatch(r"\[([0-9]{1,4})\]", line)
            if not m:
                errors.append(f"line {no}: a number line is [ and 1 to 4 digits and ]")
            else:
                current.number = m.group(1)
            continue
        if line.startswith("Q:"):
            if current is None:
                current = Entry(no)
            elif current.question is not None:
                errors.append(f"line {no}: second Q: line in the entry of line {current.line}")
            current.question = field(line)
            continue
        if line.startswith("A:"):
            if current is None or current.question is None:
                errors.append(f"line {no}: A: line without its Q: line")
                current = None
                continue
            current.answer = field(line)
            entries.append(current)
            current = None
            continue
        errors.append(f"line {no}: not a comment, [N], Q: or A: line")
    if current is not None:
        errors.append(f"line {current.line}: entry without an A: line")
    return entries, errors


def words(text):
    return re.findall(r"[a-z0-9]+", text.lower())


def gives_away(question, answer):
    """The answer's words as they would be spotted in the question: the whole
    answer, or any of its words of three letters or more, also in the plural."""
    q = " " + " ".join(words(question)) + " "
    whole = " ".join(words(answer))
    if whole and f" {whole} " in q:
        return whole
    qwords = set(words(question))
    for w in words(answer):
        if len(w) < 3:
            continue
        for form in (w, w + "s", w + "es", w[:-1] if w.endswith("s") else None):
            if form and form in qwords:
                return form
    return None


def answer_problem(answer):
    if not ANSWER_SHAPE.fullmatch(answer):
        return "has punctuation, extra blanks or other characters that invite a second spelling"
    low = answer.lower()
    if low.startswith(ARTICLES):
        return "starts with an article"
    spelled = [w for w in words(answer) if w in NUMBER_WORDS]
    if spelled:
        return f"spells a number in words ({spelled[0]}); numbers are typed in digits"
    return None


def load(directory, name):
    with open(os.path.join(directory, name + ".txt"), "rb") as f:
        return f.read()


class QuestionSources(unittest.TestCase):
    directory = None

    def setUp(self):
        names = CATEGORIES + [RESERVE + name for name in CATEGORIES]
        self.raw = {name: load(self.directory, name) for name in names}
        self.parsed = {name: parse(data.decode("ascii", "replace")) for name, data in self.raw.items()}

    def test_files_are_plain_ascii_text(self):
        for name, data in self.raw.items():
            with self.subTest(file=name):
                bad = [i for i, b in enumerate(data) if not (b == 0x0A or 0x20 <= b <= 0x7E)]
                self.assertEqual(bad[:5], [], f"{name}.txt: bytes outside printable ASCII at offsets")

    def test_files_name_their_theme_first(self):
        for name, data in self.raw.items():
            with self.subTest(file=name):
                first = data.split(b"\n", 1)[0]
                self.assertTrue(first.startswith(b"# ") and len(first) > 10,
                                f"{name}.txt should open with a comment that names its theme")

    def test_format_and_size(self):
        # Every shipped record is within reach of the draw, and a first draw
        # never runs past the end. The spares carry on the numbers, so that
        # a rotation never gives two questions one number.
        for name in CATEGORIES:
            with self.subTest(file=name):
                entries, errors = self.parsed[name]
                self.assertEqual(errors, [])
                self.assertGreaterEqual(len(entries), FIRST_DRAW)
                self.assertLessEqual(len(entries), ASKED)
                spares, errors = self.parsed[RESERVE + name]
                self.assertEqual(errors, [])
                numbers = [e.number for e in entries + spares]
                self.assertEqual(numbers, [str(i) for i in range(1, len(numbers) + 1)],
                                 "entries are numbered 1, 2, 3... in order, the spares after the rest")

    def test_texts_fit_their_fields(self):
        for name, (entries, _) in self.parsed.items():
            for e in entries:
                with self.subTest(file=name, line=e.line):
                    for what, text in (("question", e.question), ("answer", e.answer)):
                        self.assertTrue(text, f"empty {what}")
                        self.assertLessEqual(len(text), TEXT_MAX, f"{what} too long: {text!r}")
                        self.assertEqual(text, text.strip(), f"{what} has blanks at its ends")

    def test_answers_have_one_typed_form(self):
        for name, (entries, _) in self.parsed.items():
            for e in entries:
                problem = answer_problem(e.answer)
                with self.subTest(file=name, line=e.line, answer=e.answer):
                    self.assertIsNone(problem)

    def test_questions_do_not_give_their_answers_away(self):
        for name, (entries, _) in self.parsed.items():
            for e in entries:
                with self.subTest(file=name, line=e.line):
                    self.assertIsNone(gives_away(e.question, e.answer),
                                      f"{e.question!r} contains its answer {e.answer!r}")

    def test_no_question_is_asked_twice(self):
        seen = {}
        for name, (entries, _) in self.parsed.items():
            for e in entries:
                key = " ".join(e.question.lower().split())
                with self.subTest(file=name, line=e.line):
                    self.assertNotIn(key, seen, f"also at {seen.get(key)}")
                seen[key] = f"{name}.txt line {e.line}"

    def test_the_checks_catch_what_they_are_for(self):
        # The rules above are only as good as their recognisers.
        bad_answers = ["The Nile", "Hadrian's Wall", "Pac-Man", "seven", "Saint  Helena",
                       "Rome ", "U.S.A.", "Zurich\t", ""]
        for a in bad_answers:
            with self.subTest(answer=a):
                self.assertIsNotNone(answer_problem(a))
        for a in ["Au", "Carbon dioxide", "1969", "3.14", "Van Gogh", "Vitamin D"]:
            with self.subTest(answer=a):
                self.assertIsNone(answer_problem(a))
        self.assertEqual(gives_away("Which ocean is the largest?", "Pacific Ocean"), "ocean")
        self.assertEqual(gives_away("Which of the bishops moves first?", "Bishop"), "bishops")
        self.assertEqual(gives_away("What is the capital of Mexico?", "Mexico City"), "mexico")
        self.assertIsNone(gives_away("Which planet is known as the Red Planet?", "Mars"))
        entries, errors = parse("[1]\nQ: a?\n\nA: b\nA: c\n[x]\nQ: d?\n")
        self.assertEqual(len(errors), 5)
        entries, errors = parse("# c\nQ: first?\nA: one\n\n[07]\nQ: second?\nA: two\n")
        self.assertEqual(errors, [])
        self.assertEqual([(e.number, e.question, e.answer) for e in entries],
                         [(None, "first?", "one"), ("07", "second?", "two")])


if __name__ == "__main__":
    QuestionSources.directory = sys.argv.pop(1)
    unittest.main(verbosity=1)
