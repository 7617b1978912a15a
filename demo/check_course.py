#!/usr/bin/python3
"""Проверка демонстрационного курса: course.json против страниц в Данные/.

Запуск:  /usr/bin/python3 demo/check_course.py [папка курса]
По умолчанию проверяется папка, в которой лежит этот файл. Код возврата 0,
если ошибок нет; 1, если найдена хотя бы одна ошибка (все они перечисляются).

Что проверяется:
- форма course.json (ключи, типы, значения);
- каждая ссылка на страницу темы или задачи ведёт к существующему файлу
  (с точным совпадением регистра и кириллицы в именах);
- у каждого вопроса есть страница по правилу
  \\Данные\\3. Тесты\\<глава>\\V<уровень>.<вариант>.<номер>.htm,
  а у каждой страницы в папке тестов есть строка вопроса;
- ответ вопроса — одна из латинских букв A–E, на странице вопроса есть
  варианты ответа A)–E) по порядку;
- в каждой главе есть тесты уровней 1, 2 и 3, не меньше двух вариантов
  каждого, вопросы теста пронумерованы 1..n без пропусков;
- итоговый тест можно собрать: в главах 1 и 3 на уровнях 1, 2, 3 не меньше
  4, 12 и 4 вопросов (если ровно столько — предупреждение: итоговый тест
  тогда всегда один и тот же);
- каждая HTML-страница в UTF-8, с <meta charset="utf-8"> и непустым <title>,
  без сценариев и внешних адресов, все относительные ссылки ведут к файлам;
- оценки студентов согласованы с правилами: Tur1 = 3, Tur2 = 4, Tur3 = 5
  или пусто, Itog = оценка наивысшего сданного уровня.
"""

import html.parser
import json
import os
import re
import sys
import urllib.parse

DATA = "Данные"
TESTS = "3. Тесты"
HELP_REF = "\\Данные\\0. Справка\\Help.htm"
DICT_REF = "\\Данные\\4. Словарь\\Словарь.htm"
LETTERS = "ABCDE"
# Квота итогового теста: глава -> вопросов уровней 1, 2, 3.
FINAL_QUOTA = {1: (4, 12, 4), 3: (4, 12, 4)}
MARKS = {"tur1": 3, "tur2": 4, "tur3": 5}
MAX_REF = 255  # столько символов редактор хранит в поле File
MAX_NAME = 50  # столько символов принимает поле имени при входе

errors = []
warnings = []


def error(msg):
    errors.append(msg)


def warn(msg):
    warnings.append(msg)


def question_ref(chapter, level, variant, nomer):
    return "\\%s\\%s\\%d\\V%d.%d.%d.htm" % (DATA, TESTS, chapter, level, variant, nomer)


def exact_path(root, parts):
    """Путь к файлу, если каждая часть совпадает с именем на диске буква в букву.

    На системах, не различающих регистр, os.path.exists принял бы и «данные»
    вместо «Данные», а программа на другой машине файла не нашла бы.
    """
    cur = root
    for part in parts:
        try:
            names = os.listdir(cur)
        except OSError:
            return None
        if part not in names:
            return None
        cur = os.path.join(cur, part)
    return cur


def resolve_ref(root, ref, what):
    """Проверяет ссылку на страницу и возвращает путь к файлу или None."""
    if not isinstance(ref, str) or not ref:
        error("%s: пустая ссылка на страницу" % what)
        return None
    if not ref.startswith("\\"):
        error("%s: ссылка %r должна начинаться с обратной косой черты" % (what, ref))
        return None
    if "/" in ref:
        error("%s: в ссылке %r прямая косая черта; разделитель — обратная" % (what, ref))
        return None
    if len(ref) > MAX_REF:
        error("%s: ссылка длиннее %d символов" % (what, MAX_REF))
    parts = ref[1:].split("\\")
    if any(p in ("", ".", "..") for p in parts):
        error("%s: ссылка %r содержит пустую часть, «.» или «..»" % (what, ref))
        return None
    if parts[0] != DATA:
        error("%s: ссылка %r ведёт не в папку %s" % (what, ref, DATA))
    bad = set('<>:"|?*')
    if any(ch in bad or ord(ch) < 32 for p in parts for ch in p):
        error("%s: в ссылке %r есть символ, недопустимый в имени файла Windows" % (what, ref))
    path = exact_path(root, parts)
    if path is None or not os.path.isfile(path):
        error("%s: нет файла %s (проверьте регистр букв и пробелы)" % (what, ref))
        return None
    return path


class PageParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = None
        self._in_title = False
        self.charset = None
        self.links = []
        self.scripts = 0
        self.letters = []
        self._in_letter = False
        self._letter_text = ""

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "title":
            self._in_title = True
            self.title = self.title or ""
        elif tag == "meta":
            if "charset" in a:
                self.charset = (a["charset"] or "").strip().lower()
            elif (a.get("http-equiv") or "").lower() == "content-type":
                m = re.search(r"charset=([\w-]+)", a.get("content") or "", re.I)
                if m:
                    self.charset = m.group(1).lower()
        elif tag == "script":
            self.scripts += 1
        elif tag == "span" and "letter" in (a.get("class") or "").split():
            self._in_letter = True
            self._letter_text = ""
        for name in ("href", "src"):
            if a.get(name) is not None:
                self.links.append(a[name])

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        elif tag == "span" and self._in_letter:
            self._in_letter = False
            self.letters.append(self._letter_text.strip())

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        if self._in_letter:
            self._letter_text += data


_parsed = {}


def check_html(root, path):
    """Проверяет HTML-страницу один раз; возвращает разобранную страницу или None."""
    if path not in _parsed:
        _parsed[path] = _check_html(root, path)
    return _parsed[path]


def page_name(root, path):
    return "\\" + os.path.relpath(path, root).replace(os.sep, "\\")


def _check_html(root, path):
    rel = page_name(root, path)
    try:
        raw = open(path, "rb").read()
        text = raw.decode("utf-8")
    except UnicodeDecodeError as exc:
        error("%s: не UTF-8 (%s)" % (rel, exc))
        return None
    p = PageParser()
    try:
        p.feed(text)
        p.close()
    except Exception as exc:  # html.parser почти ничего не отвергает, но на всякий случай
        error("%s: страницу не удалось разобрать: %s" % (rel, exc))
        return None
    if p.charset != "utf-8":
        error("%s: нет <meta charset=\"utf-8\">" % rel)
    if p.title is None or not p.title.strip():
        error("%s: нет заголовка <title> или он пуст" % rel)
    if p.scripts:
        error("%s: страница содержит сценарий <script>" % rel)
    for link in p.links:
        check_link(root, path, rel, link)
    return p


def check_link(root, page, rel, link):
    low = link.strip().lower()
    if low.startswith("#") or low.startswith("data:"):
        return
    if re.match(r"^[a-z][a-z0-9+.-]*:", low) or low.startswith("//"):
        error("%s: внешний или абсолютный адрес %r; нужны только относительные ссылки" % (rel, link))
        return
    if link.startswith("/") or "\\" in link:
        error("%s: ссылка %r должна быть относительной и с прямыми косыми чертами" % (rel, link))
        return
    target = urllib.parse.unquote(link.split("#", 1)[0].split("?", 1)[0])
    if not target:
        return
    full = os.path.normpath(os.path.join(os.path.dirname(page), target))
    if not full.startswith(os.path.join(root, DATA) + os.sep):
        error("%s: ссылка %r ведёт за пределы папки %s" % (rel, link, DATA))
        return
    parts = os.path.relpath(full, root).split(os.sep)
    if exact_path(root, parts) is None:
        error("%s: ссылка %r ведёт к несуществующему файлу" % (rel, link))


def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def expect_keys(obj, keys, what):
    if not isinstance(obj, dict):
        error("%s: ожидался объект" % what)
        return False
    missing = [k for k in keys if k not in obj]
    extra = [k for k in obj if k not in keys]
    if missing:
        error("%s: нет полей %s" % (what, ", ".join(missing)))
    if extra:
        error("%s: лишние поля %s" % (what, ", ".join(extra)))
    return not missing


def check_course(root):
    try:
        with open(os.path.join(root, "course.json"), "rb") as fh:
            course = json.loads(fh.read().decode("utf-8"))
    except (OSError, UnicodeDecodeError, ValueError) as exc:
        error("course.json не прочитан: %s" % exc)
        return None

    if not expect_keys(course, ["admin_password", "chapters", "topics", "problems", "questions", "students"],
                       "course.json"):
        return None
    if not isinstance(course["admin_password"], str):
        error("admin_password должен быть строкой")

    for key in ("chapters", "topics", "problems", "questions", "students"):
        if not isinstance(course[key], list):
            error("%s: ожидался список" % key)
            return None

    chapters = {}
    for i, ch in enumerate(course["chapters"]):
        what = "chapters[%d]" % i
        if not expect_keys(ch, ["nomer", "nazvanie"], what):
            continue
        if not is_int(ch["nomer"]) or ch["nomer"] < 1:
            error("%s: nomer должен быть целым числом от 1" % what)
            continue
        if ch["nomer"] in chapters:
            error("%s: глава %d повторяется" % (what, ch["nomer"]))
        if not isinstance(ch["nazvanie"], str) or not ch["nazvanie"].strip():
            error("%s: пустое название" % what)
        chapters[ch["nomer"]] = ch["nazvanie"]

    pages = set()
    for key in ("topics", "problems"):
        numbers = set()
        for i, row in enumerate(course[key]):
            what = "%s[%d]" % (key, i)
            if not expect_keys(row, ["chapter", "nomer", "nazvanie", "file"], what):
                continue
            if row["chapter"] not in chapters:
                error("%s: нет главы %r" % (what, row["chapter"]))
            if not is_int(row["nomer"]) or row["nomer"] < 1:
                error("%s: nomer должен быть целым числом от 1" % what)
            elif (row["chapter"], row["nomer"]) in numbers:
                error("%s: номер %d в главе %r повторяется" % (what, row["nomer"], row["chapter"]))
            numbers.add((row["chapter"], row["nomer"]))
            if not isinstance(row["nazvanie"], str) or not row["nazvanie"].strip():
                error("%s: пустое название" % what)
            path = resolve_ref(root, row["file"], what)
            if path:
                if path in pages:
                    error("%s: страница %s уже указана в другой строке" % (what, row["file"]))
                pages.add(path)
        for ch in chapters:
            if not any(r.get("chapter") == ch for r in course[key] if isinstance(r, dict)):
                error("%s: в главе %d нет ни одной строки" % (key, ch))

    # Вопросы тестов.
    keys = {}
    for i, q in enumerate(course["questions"]):
        what = "questions[%d]" % i
        if not expect_keys(q, ["chapter", "level", "variant", "nomer", "otvet"], what):
            continue
        ok = True
        if q["chapter"] not in chapters:
            error("%s: нет главы %r" % (what, q["chapter"]))
            ok = False
        if not (is_int(q["level"]) and 1 <= q["level"] <= 3):
            error("%s: level должен быть 1, 2 или 3" % what)
            ok = False
        if not (is_int(q["variant"]) and 1 <= q["variant"] <= 3):
            error("%s: variant должен быть 1, 2 или 3" % what)
            ok = False
        if not (is_int(q["nomer"]) and q["nomer"] >= 1):
            error("%s: nomer должен быть целым числом от 1" % what)
            ok = False
        if not (isinstance(q["otvet"], str) and len(q["otvet"]) == 1 and q["otvet"] in LETTERS):
            error("%s: otvet %r — не одна из латинских букв A–E" % (what, q["otvet"]))
        if not ok:
            continue
        key = (q["chapter"], q["level"], q["variant"], q["nomer"])
        if key in keys:
            error("%s: вопрос %s повторяется" % (what, question_ref(*key)))
            continue
        keys[key] = q
        path = resolve_ref(root, question_ref(*key), what)
        if path:
            p = check_html(root, path)
            pages.add(path)
            if p is not None and p.letters != [c + ")" for c in LETTERS]:
                error("%s: на странице %s варианты ответа %s, а нужны A) B) C) D) E) по порядку"
                      % (what, question_ref(*key), " ".join(p.letters) or "не найдены"))

    # Каждая страница в папке тестов должна иметь строку вопроса.
    tests_dir = os.path.join(root, DATA, TESTS)
    if not os.path.isdir(tests_dir):
        error("нет папки \\%s\\%s" % (DATA, TESTS))
    else:
        for folder in sorted(os.listdir(tests_dir)):
            fpath = os.path.join(tests_dir, folder)
            if not os.path.isdir(fpath):
                error("\\%s\\%s\\%s: в папке тестов ожидаются только папки глав" % (DATA, TESTS, folder))
                continue
            if not re.fullmatch(r"[1-9][0-9]*", folder) or int(folder) not in chapters:
                error("\\%s\\%s\\%s: папка не соответствует ни одной главе" % (DATA, TESTS, folder))
                continue
            for name in sorted(os.listdir(fpath)):
                m = re.fullmatch(r"V([1-9][0-9]*)\.([1-9][0-9]*)\.([1-9][0-9]*)\.htm", name)
                if not m:
                    error("\\%s\\%s\\%s\\%s: имя не по правилу V<уровень>.<вариант>.<номер>.htm"
                          % (DATA, TESTS, folder, name))
                    continue
                key = (int(folder),) + tuple(int(g) for g in m.groups())
                if key not in keys:
                    error("%s: страница есть, а строки вопроса в course.json нет" % question_ref(*key))

    # Состав тестов: уровни, варианты, сплошная нумерация.
    tests = {}
    for (ch, lvl, var, nom) in keys:
        tests.setdefault((ch, lvl, var), []).append(nom)
    for (ch, lvl, var), noms in sorted(tests.items()):
        if sorted(noms) != list(range(1, len(noms) + 1)):
            error("глава %d, уровень %d, вариант %d: номера вопросов %s, а нужны 1..%d без пропусков"
                  % (ch, lvl, var, sorted(noms), len(noms)))
    for ch in chapters:
        for lvl in (1, 2, 3):
            variants = sorted(v for (c, l, v) in tests if c == ch and l == lvl)
            if len(variants) < 2:
                error("глава %d, уровень %d: вариантов теста %d, нужно не меньше двух" % (ch, lvl, len(variants)))

    # Итоговый тест.
    for ch, quota in FINAL_QUOTA.items():
        for lvl, need in zip((1, 2, 3), quota):
            have = sum(1 for k in keys if k[0] == ch and k[1] == lvl)
            if have < need:
                error("итоговый тест: в главе %d на уровне %d вопросов %d, а нужно не меньше %d"
                      % (ch, lvl, have, need))
            elif have == need:
                warn("итоговый тест: в главе %d на уровне %d ровно %d вопросов — выбор всегда один и тот же"
                     % (ch, lvl, have))

    # Остальные страницы: справка, словарь, всё, что лежит в Данные.
    for ref in (HELP_REF, DICT_REF):
        path = resolve_ref(root, ref, "страница программы")
        if path:
            pages.add(path)
            check_html(root, path)
    for path in sorted(pages):
        check_html(root, path)
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, DATA)):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            if name.lower().endswith((".htm", ".html")) and path not in pages:
                # Лишние страницы тестов уже названы ошибками выше.
                if os.path.dirname(os.path.dirname(path)) != tests_dir:
                    warn("%s: страница не указана ни в одной строке курса" % page_name(root, path))
                check_html(root, path)

    # Студенты и их оценки.
    names = set()
    for i, st in enumerate(course["students"]):
        what = "students[%d]" % i
        if not expect_keys(st, ["name", "password", "results"], what):
            continue
        name = st["name"]
        if not isinstance(name, str) or not name.strip():
            error("%s: пустое имя" % what)
        else:
            if name != name.strip("".join(chr(c) for c in range(33))):
                error("%s: имя %r с пробелами по краям" % (what, name))
            if len(name) > MAX_NAME:
                error("%s: имя длиннее %d символов" % (what, MAX_NAME))
            if name.upper() in names:
                error("%s: имя %r повторяется (регистр букв при входе не различается)" % (what, name))
            names.add(name.upper())
        if not isinstance(st["password"], str):
            error("%s: пароль должен быть строкой" % what)
        if not isinstance(st["results"], list):
            error("%s: results должен быть списком" % what)
            continue
        seen = set()
        for j, r in enumerate(st["results"]):
            rw = "%s.results[%d]" % (what, j)
            if not expect_keys(r, ["chapter", "tur1", "tur2", "tur3", "itog"], rw):
                continue
            if r["chapter"] not in chapters:
                error("%s: нет главы %r" % (rw, r["chapter"]))
            if r["chapter"] in seen:
                error("%s: вторая строка оценок для главы %r" % (rw, r["chapter"]))
            seen.add(r["chapter"])
            top = None
            for field, mark in MARKS.items():
                if r[field] is None:
                    continue
                if r[field] != mark or not is_int(r[field]):
                    error("%s: %s = %r, а за этот уровень ставится %d" % (rw, field, r[field], mark))
                top = mark
            if r["itog"] != top:
                error("%s: itog = %r, а по оценкам уровней должно быть %r" % (rw, r["itog"], top))
    return course


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
    course = check_course(root)
    for w in warnings:
        print("предупреждение: " + w)
    for e in errors:
        print("ОШИБКА: " + e)
    if course is not None and not errors:
        qs = course["questions"]
        print("Курс в порядке: глав %d, тем %d, задач %d, вопросов %d, студентов %d."
              % (len(course["chapters"]), len(course["topics"]), len(course["problems"]), len(qs),
                 len(course["students"])))
        for ch in sorted({q["chapter"] for q in qs}):
            line = []
            for lvl in (1, 2, 3):
                per = {}
                for q in qs:
                    if q["chapter"] == ch and q["level"] == lvl:
                        per[q["variant"]] = per.get(q["variant"], 0) + 1
                line.append("уровень %d: %s" % (lvl, " + ".join(str(per[v]) for v in sorted(per))))
            print("  глава %d — %s" % (ch, "; ".join(line)))
        return 0
    print("Найдено ошибок: %d." % len(errors))
    return 1


if __name__ == "__main__":
    sys.exit(main())
