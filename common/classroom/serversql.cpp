/*
 * Builds the SQL text that gives a course database its server side; nothing is executed here. The
 * scripts are templates with placeholders in braces, and filled() puts in the role names, the
 * collation and the numeric constants the C++ code holds. courseSql() returns the scripts in the
 * order they must run, gradingRulesSql() the grading rules alone. On the server the functions
 * share state through tables: signing in leaves a row in Sessions, drawing a test leaves one in
 * Draws with its questions, and tb_grade checks the caller against both before it writes marks and
 * attempts.
 */
#include "common/classroom/serversql.h"

#include "common/content/coursecheck.h"
#include "common/results/gradingrules.h"

namespace tb::classroom {

namespace {

// Every function below is written as PostgreSQL's documentation says for
// SECURITY DEFINER: search_path pinned to pg_catalog and then pg_temp (so
// that no object a caller could make is found before the system's), every
// name of ours schema-qualified, EXECUTE revoked from PUBLIC and granted to
// the one role that needs it. The helpers without SECURITY DEFINER run only
// inside those functions, as the owner.
const char* const kTables = R"SQL(
CREATE TABLE public."Verifiers" (
    "id_name" bigint PRIMARY KEY REFERENCES public."Users" ("id") ON DELETE CASCADE,
    "Kdf" text NOT NULL,
    "Digest" bytea NOT NULL);
CREATE TABLE public."SignInLog" (
    "id" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    "id_name" bigint NOT NULL,
    "Name" text,
    "Tried" timestamptz NOT NULL DEFAULT now(),
    "Ok" boolean NOT NULL,
    "Client" inet);
CREATE INDEX "SignInLog_student" ON public."SignInLog" ("id_name", "Tried");
CREATE TABLE public."Sessions" (
    "TokenHash" bytea PRIMARY KEY,
    "id_name" bigint NOT NULL,
    "Expires" timestamptz NOT NULL);
CREATE INDEX "Sessions_expires" ON public."Sessions" ("Expires");
CREATE TABLE public."Draws" (
    "id" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    "id_name" bigint,
    "Kind" text NOT NULL,
    "NomerGlavy" bigint,
    "Uroven" bigint,
    "Variant" bigint,
    "Made" timestamptz NOT NULL DEFAULT now(),
    "Graded" boolean NOT NULL DEFAULT false,
    "KeyHash" bytea NOT NULL);
CREATE INDEX "Draws_made" ON public."Draws" ("Made");
CREATE TABLE public."DrawQuestions" (
    "id_draw" bigint NOT NULL REFERENCES public."Draws" ("id") ON DELETE CASCADE,
    "Pos" integer NOT NULL,
    "id_test" bigint NOT NULL,
    PRIMARY KEY ("id_draw", "Pos"),
    UNIQUE ("id_draw", "id_test"));
)SQL";

// The grading rules. The thresholds and marks are filled in from
// gradingrules.h; the percentage is 100 * right / n rounded to the nearest
// whole number with halves to the even one, worked out exactly.
const char* const kRules = R"SQL(
CREATE FUNCTION public.tb_answer_letter(p text) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $f$
    SELECT CASE
        WHEN s.t ~ '^[A-E]$' THEN s.t
        WHEN s.t ~ '^[a-e]$' THEN upper(s.t)
        WHEN s.t IN ('А', 'а') THEN 'A'
        WHEN s.t IN ('В', 'в') THEN 'B'
        WHEN s.t IN ('С', 'с') THEN 'C'
        WHEN s.t IN ('Е', 'е') THEN 'E'
        ELSE '' END
    FROM (SELECT btrim(coalesce(p, ''), {CTRL}) AS t) s
$f$;
CREATE FUNCTION public.tb_percentage(p_right bigint, p_n bigint) RETURNS bigint
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $f$
    SELECT CASE WHEN p_n < 1 THEN 0::bigint
        ELSE s.q + CASE WHEN 2 * s.m > p_n THEN 1 WHEN 2 * s.m = p_n THEN s.q % 2 ELSE 0 END END
    FROM (SELECT (100 * p_right) / greatest(p_n, 1) AS q,
                 (100 * p_right) % greatest(p_n, 1) AS m) s
$f$;
CREATE FUNCTION public.tb_passed(p_level bigint, p_percent bigint) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $f$
    SELECT coalesce(p_level BETWEEN 1 AND {LEVELS} AND p_percent >= (ARRAY[{PASS}])[p_level], false)
$f$;
CREATE FUNCTION public.tb_mark_for_level(p_level bigint) RETURNS integer
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $f$
    SELECT CASE WHEN p_level BETWEEN 1 AND {LEVELS} THEN (ARRAY[{MARKS}])[p_level] ELSE 0 END
$f$;
)SQL";

// A wrong password comes back as a row and not as an exception, because an exception would roll
// back the SignInLog row that the waiting time is counted from. tb_grade does the opposite: its
// refusals raise before Graded is set, so a refused call leaves the draw open for a correct one.
// It locks the draw's row first, so of two simultaneous gradings the second waits and then finds
// Graded true. Tokens and draw keys are two UUIDs without dashes, 64 hex digits; the tables hold
// their SHA-256 alone, so a lost one cannot be read back.
const char* const kFunctions = R"SQL(
CREATE FUNCTION public.tb_session_student(p_token text) RETURNS bigint
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $f$
    SELECT s."id_name" FROM public."Sessions" s
    WHERE s."TokenHash" = sha256(convert_to(coalesce(p_token, ''), 'UTF8')) AND s."Expires" > now()
$f$;

CREATE FUNCTION public.tb_new_session(p_student bigint) RETURNS text
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_token text := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
BEGIN
    -- Rows another transaction holds are left for a later sign-in.
    DELETE FROM public."Sessions" WHERE "TokenHash" IN (
        SELECT x."TokenHash" FROM public."Sessions" x WHERE x."Expires" < now()
        FOR UPDATE SKIP LOCKED);
    INSERT INTO public."Sessions" ("TokenHash", "id_name", "Expires")
    VALUES (sha256(convert_to(v_token, 'UTF8')), p_student, now() + interval '{SESSION} hours');
    RETURN v_token;
END
$f$;

-- How many seconds the student must wait before the next try: 0 until
-- {FREE} wrong tries since the last right one within the last hour, then
-- {FIRST} s after the last wrong one, doubling, at most {MAXWAIT} s.
CREATE FUNCTION public.tb_sign_in_wait(p_student bigint) RETURNS integer
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $f$
    SELECT CASE WHEN f.n < {FREE} THEN 0 ELSE
        greatest(0, ceil(extract(epoch FROM f.last
            + make_interval(secs => least({MAXWAIT}, {FIRST} * power(2, f.n - {FREE})))
            - now())))::integer END
    FROM (SELECT count(*) AS n, max(l."Tried") AS last FROM public."SignInLog" l
          WHERE l."id_name" = p_student AND NOT l."Ok" AND l."Tried" > now() - interval '1 hour'
            AND l."Tried" > coalesce((SELECT max(o."Tried") FROM public."SignInLog" o
                                     WHERE o."id_name" = p_student AND o."Ok"), '-infinity')) f
$f$;

CREATE FUNCTION public.tb_students()
RETURNS TABLE (student_id bigint, student_name text, kdf text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
    SELECT u."id", u."Name", v."Kdf" FROM public."Users" u
    LEFT JOIN public."Verifiers" v ON v."id_name" = u."id"
    ORDER BY u."rowid"
$f$;

CREATE FUNCTION public.tb_sign_in(p_student bigint, p_tag text)
RETURNS TABLE (outcome text, token text, wait_seconds integer)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_name text;
    v_digest bytea;
    v_wait integer;
    v_ok boolean;
BEGIN
    SELECT u."Name" INTO v_name FROM public."Users" u WHERE u."id" = p_student;
    IF NOT FOUND THEN
        RETURN QUERY SELECT 'unknown'::text, NULL::text, 0;
        RETURN;
    END IF;
    v_wait := public.tb_sign_in_wait(p_student);
    IF v_wait > 0 THEN
        RETURN QUERY SELECT 'locked'::text, NULL::text, v_wait;
        RETURN;
    END IF;
    SELECT v."Digest" INTO v_digest FROM public."Verifiers" v WHERE v."id_name" = p_student;
    IF NOT FOUND THEN
        -- No password: only an empty one signs in.
        v_ok := coalesce(p_tag, '-') = '';
    ELSIF coalesce(p_tag, '') ~ '^([0-9a-f]{2}){16,64}$' THEN
        v_ok := sha256(decode(p_tag, 'hex')) = v_digest;
    ELSE
        v_ok := false;
    END IF;
    INSERT INTO public."SignInLog" ("id_name", "Name", "Ok", "Client")
    VALUES (p_student, v_name, v_ok, inet_client_addr());
    IF NOT v_ok THEN
        RETURN QUERY SELECT 'wrong'::text, NULL::text, public.tb_sign_in_wait(p_student);
        RETURN;
    END IF;
    RETURN QUERY SELECT 'ok'::text, public.tb_new_session(p_student), 0;
END
$f$;

CREATE FUNCTION public.tb_register(p_name text, p_kdf text, p_tag text)
RETURNS TABLE (outcome text, student_id bigint, token text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_name text := btrim(coalesce(p_name, ''), {CTRL});
    v_id bigint;
    m text[];
BEGIN
    IF v_name = '' OR length(v_name) > 50 THEN
        RAISE EXCEPTION 'Имя ученика должно быть не пустым и не длиннее 50 знаков.';
    END IF;
    m := regexp_match(coalesce(p_kdf, ''),
        '^\$argon2id\$v=19\$m=([0-9]{1,7}),t=([0-9]{1,2}),p=([0-9]{1,2})\$[A-Za-z0-9+/]{11,88}\$([0-9]{1,3})$');
    IF m IS NULL OR m[1]::integer NOT BETWEEN 19456 AND 262144 OR m[2]::integer NOT BETWEEN 2 AND 10
       OR m[3]::integer NOT BETWEEN 1 AND 8 OR m[4]::integer NOT BETWEEN 16 AND 64
       OR coalesce(p_tag, '') !~ '^([0-9a-f]{2}){16,64}$' THEN
        RAISE EXCEPTION 'Пароль нового ученика пришёл в непонятном виде.';
    END IF;
    IF EXISTS (SELECT 1 FROM public."Users" u
               WHERE upper(u."Name" {COLLATE}) = upper(v_name {COLLATE})) THEN
        RETURN QUERY SELECT 'exists'::text, NULL::bigint, NULL::text;
        RETURN;
    END IF;
    INSERT INTO public."Users" ("Name") VALUES (v_name) RETURNING "id" INTO v_id;
    INSERT INTO public."Verifiers" ("id_name", "Kdf", "Digest")
    VALUES (v_id, p_kdf, sha256(decode(p_tag, 'hex')));
    INSERT INTO public."SignInLog" ("id_name", "Name", "Ok", "Client")
    VALUES (v_id, v_name, true, inet_client_addr());
    RETURN QUERY SELECT 'ok'::text, v_id, public.tb_new_session(v_id);
END
$f$;

-- The student a draw is for: null for a guest (no token); a token that is
-- no live session is refused.
CREATE FUNCTION public.tb_drawing_student(p_token text) RETURNS bigint
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_student bigint;
BEGIN
    IF p_token IS NULL THEN
        RETURN NULL;
    END IF;
    v_student := public.tb_session_student(p_token);
    IF v_student IS NULL THEN
        RAISE EXCEPTION 'Время работы ученика истекло: закройте журнал или программу и войдите снова.'
            USING ERRCODE = '28000';
    END IF;
    RETURN v_student;
END
$f$;

-- A draw is graded with its key, which only the PC that drew it holds: the
-- draws' numbers follow one another, and a guest's draw has no student to
-- check.
CREATE FUNCTION public.tb_new_draw(p_student bigint, p_kind text, p_chapter bigint,
                                   p_level bigint, p_variant bigint, p_key text) RETURNS bigint
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_draw bigint;
BEGIN
    DELETE FROM public."Draws" WHERE "id" IN (
        SELECT x."id" FROM public."Draws" x WHERE x."Made" < now() - interval '{DRAWHOURS} hours'
        FOR UPDATE SKIP LOCKED);
    INSERT INTO public."Draws" ("id_name", "Kind", "NomerGlavy", "Uroven", "Variant", "KeyHash")
    VALUES (p_student, p_kind, p_chapter, p_level, p_variant, sha256(convert_to(p_key, 'UTF8')))
    RETURNING "id" INTO v_draw;
    RETURN v_draw;
END
$f$;

CREATE FUNCTION public.tb_drawn(p_draw bigint, p_key text)
RETURNS TABLE (draw_id bigint, pos integer, question_id bigint, chapter bigint, level bigint,
               variant bigint, number bigint, draw_key text)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $f$
    SELECT q."id_draw", q."Pos", t."id", t."NomerGlavy", t."Uroven", t."Variant", t."Nomer", p_key
    FROM public."DrawQuestions" q JOIN public."Test" t ON t."id" = q."id_test"
    WHERE q."id_draw" = p_draw ORDER BY q."Pos"
$f$;

CREATE FUNCTION public.tb_draw_chapter(p_token text, p_chapter bigint, p_level bigint,
                                       p_variant bigint)
RETURNS TABLE (draw_id bigint, pos integer, question_id bigint, chapter bigint, level bigint,
               variant bigint, number bigint, draw_key text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_student bigint := public.tb_drawing_student(p_token);
    v_key text := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
    v_draw bigint;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM public."Test" t WHERE t."NomerGlavy" = p_chapter
                   AND t."Uroven" = p_level AND t."Variant" = p_variant) THEN
        RETURN;
    END IF;
    v_draw := public.tb_new_draw(v_student, 'chapter', p_chapter, p_level, p_variant, v_key);
    INSERT INTO public."DrawQuestions" ("id_draw", "Pos", "id_test")
    SELECT v_draw, row_number() OVER (ORDER BY random()), t."id" FROM public."Test" t
    WHERE t."NomerGlavy" = p_chapter AND t."Uroven" = p_level AND t."Variant" = p_variant;
    RETURN QUERY SELECT * FROM public.tb_drawn(v_draw, v_key);
END
$f$;

-- Chapters 1 and 3, levels 1 to 3: each step adds, in random order, what
-- is missing to its cumulative target, or what its pool has when that is
-- less; the next step goes on from there.
CREATE FUNCTION public.tb_draw_final(p_token text)
RETURNS TABLE (draw_id bigint, pos integer, question_id bigint, chapter bigint, level bigint,
               variant bigint, number bigint, draw_key text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_student bigint := public.tb_drawing_student(p_token);
    v_key text := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
    v_draw bigint;
    v_count integer := 0;
    v_target integer := 0;
    c bigint;
    l integer;
    v_per_level integer[] := ARRAY[{PERLEVEL}];
BEGIN
    v_draw := public.tb_new_draw(v_student, 'final', NULL, NULL, NULL, v_key);
    FOREACH c IN ARRAY ARRAY[{FINALCHAPTERS}]::bigint[] LOOP
        FOR l IN 1..3 LOOP
            v_target := v_target + v_per_level[l];
            INSERT INTO public."DrawQuestions" ("id_draw", "Pos", "id_test")
            SELECT v_draw, v_count + row_number() OVER (ORDER BY r.k), r.id FROM (
                SELECT t."id" AS id, random() AS k FROM public."Test" t
                WHERE t."NomerGlavy" = c AND t."Uroven" = l
                ORDER BY 2 LIMIT greatest(v_target - v_count, 0)) r;
            v_count := (SELECT count(*) FROM public."DrawQuestions" q WHERE q."id_draw" = v_draw);
        END LOOP;
    END LOOP;
    IF v_count = 0 THEN
        DELETE FROM public."Draws" WHERE "id" = v_draw;
        RETURN;
    END IF;
    RETURN QUERY SELECT * FROM public.tb_drawn(v_draw, v_key);
END
$f$;

-- Grades a draw once, for the student who drew it, in the caller's one
-- transaction: marks, Itog and the attempt log of a chapter test; the
-- attempt of a final test; nothing of a guest's test.
CREATE FUNCTION public.tb_grade(p_token text, p_draw bigint, p_key text, p_ids bigint[],
                                p_given text[], p_current_row bigint)
RETURNS TABLE (right_count integer, total integer, percent bigint, stored boolean,
               mark_set boolean, mark integer, results_row bigint, attempt_id bigint)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
SET TimeZone FROM CURRENT AS $f$
DECLARE
    d public."Draws";
    v_student bigint;
    v_name text;
    v_n integer;
    v_right integer;
    v_p bigint;
    v_row bigint;
    v_set boolean := false;
    v_mark integer;
    v_attempt bigint;
BEGIN
    SELECT * INTO d FROM public."Draws" x WHERE x."id" = p_draw FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Этого теста на сервере нет (или он начат слишком давно): начните тест заново.';
    END IF;
    IF d."KeyHash" <> sha256(convert_to(coalesce(p_key, ''), 'UTF8')) THEN
        RAISE EXCEPTION 'Этот тест начат на другом компьютере: проверить его здесь нельзя.'
            USING ERRCODE = '42501';
    END IF;
    IF d."id_name" IS NOT NULL THEN
        v_student := public.tb_session_student(p_token);
        IF v_student IS NULL OR v_student <> d."id_name" THEN
            RAISE EXCEPTION 'Этот тест начал другой ученик: проверить его нельзя.'
                USING ERRCODE = '42501';
        END IF;
    END IF;
    IF d."Graded" THEN
        RAISE EXCEPTION 'Этот тест уже проверен: второй раз ответы на него не принимаются.';
    END IF;
    IF coalesce(array_length(p_ids, 1), 0) <> coalesce(array_length(p_given, 1), 0)
       OR array_ndims(p_ids) > 1 OR array_ndims(p_given) > 1 THEN
        RAISE EXCEPTION 'Ответы пришли не парами «вопрос — ответ».';
    END IF;
    IF EXISTS (SELECT 1 FROM unnest(p_ids) a(qid) WHERE a.qid IS NULL OR NOT EXISTS (
                   SELECT 1 FROM public."DrawQuestions" q
                   WHERE q."id_draw" = p_draw AND q."id_test" = a.qid)) THEN
        RAISE EXCEPTION 'Среди ответов есть ответ на вопрос, которого в этом тесте не было.';
    END IF;
    IF (SELECT count(DISTINCT a.qid) FROM unnest(p_ids) a(qid))
       <> coalesce(array_length(p_ids, 1), 0) THEN
        RAISE EXCEPTION 'На один вопрос пришло два ответа.';
    END IF;
    IF EXISTS (SELECT 1 FROM unnest(p_given) g(x)
               WHERE g.x IS NOT NULL AND g.x NOT IN ('A', 'B', 'C', 'D', 'E', '-', '')) THEN
        RAISE EXCEPTION 'Ответ может быть только одной из букв A, B, C, D, E.';
    END IF;
    UPDATE public."Draws" SET "Graded" = true WHERE "id" = p_draw;
    SELECT count(*) INTO v_n FROM public."DrawQuestions" q WHERE q."id_draw" = p_draw;
    SELECT count(*) INTO v_right FROM unnest(p_ids, p_given) a(qid, given)
    JOIN public."Test" t ON t."id" = a.qid
    WHERE a.given IN ('A', 'B', 'C', 'D', 'E') AND a.given = public.tb_answer_letter(t."Otvet");
    v_p := public.tb_percentage(v_right, v_n);
    IF d."id_name" IS NULL THEN
        RETURN QUERY SELECT v_right, v_n, v_p, false, false, NULL::integer, NULL::bigint,
                            NULL::bigint;
        RETURN;
    END IF;
    -- One grading of a student at a time: the student's own row serialises
    -- them, so that two PCs cannot both add the student's row of a chapter.
    SELECT u."Name" INTO v_name FROM public."Users" u WHERE u."id" = v_student FOR UPDATE;
    IF d."Kind" = 'chapter' THEN
        IF public.tb_passed(d."Uroven", v_p) THEN
            SELECT r."rowid" INTO v_row FROM public."Results" r
            WHERE r."id_name" = v_student AND r."NomerGlavy" = d."NomerGlavy"
            ORDER BY r."rowid" LIMIT 1;
            IF v_row IS NULL THEN
                INSERT INTO public."Results" ("id_name", "NomerGlavy")
                VALUES (v_student, d."NomerGlavy") RETURNING "rowid" INTO v_row;
            END IF;
            v_mark := public.tb_mark_for_level(d."Uroven");
            UPDATE public."Results" r SET
                "Tur1" = CASE WHEN d."Uroven" = 1 THEN v_mark ELSE r."Tur1" END,
                "Tur2" = CASE WHEN d."Uroven" = 2 THEN v_mark ELSE r."Tur2" END,
                "Tur3" = CASE WHEN d."Uroven" = 3 THEN v_mark ELSE r."Tur3" END
            WHERE r."rowid" = v_row;
            v_set := true;
        ELSE
            -- As on the PC: Itog is worked out again on the row current in
            -- the student's marks view, when it is one of the student's.
            SELECT r."rowid" INTO v_row FROM public."Results" r
            WHERE r."rowid" = p_current_row AND r."id_name" = v_student;
        END IF;
        IF v_row IS NOT NULL THEN
            UPDATE public."Results" r SET "Itog" = CASE
                WHEN r."Tur3" IS NOT NULL THEN {MARK3}
                WHEN r."Tur2" IS NOT NULL THEN {MARK2}
                ELSE {MARK1} END
            WHERE r."rowid" = v_row
              AND (r."Tur1" IS NOT NULL OR r."Tur2" IS NOT NULL OR r."Tur3" IS NOT NULL);
        END IF;
    END IF;
    INSERT INTO public."Attempts" ("id_name", "Name", "Taken", "Kind", "NomerGlavy", "Uroven",
        "Variant", "RightCount", "Total", "Percent", "Passed", "Mark")
    VALUES (v_student, v_name, to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS'), d."Kind",
        d."NomerGlavy", d."Uroven", d."Variant", v_right, v_n, v_p,
        CASE WHEN d."Kind" = 'chapter' THEN v_set::integer END,
        CASE WHEN v_set THEN v_mark END)
    RETURNING "id" INTO v_attempt;
    INSERT INTO public."AttemptAnswers" ("id_attempt", "Pos", "id_test", "Given", "Otvet")
    SELECT v_attempt, q."Pos", q."id_test", nullif(nullif(a.given, '-'), ''), t."Otvet"
    FROM public."DrawQuestions" q
    LEFT JOIN public."Test" t ON t."id" = q."id_test"
    LEFT JOIN unnest(p_ids, p_given) a(qid, given) ON a.qid = q."id_test"
    WHERE q."id_draw" = p_draw;
    RETURN QUERY SELECT v_right, v_n, v_p, true, v_set, v_mark, v_row, v_attempt;
END
$f$;
)SQL";

// Grants. Nothing is PUBLIC's: not the database (connect, temporary tables),
// not the schema beyond its use, not any function. The student role reads
// the course (questions without Otvet, students without Pass) and runs the
// six functions; the teacher edits the course and the journal and reads the
// sign-in log; neither may touch the verifiers, sessions or draws.
const char* const kGrants = R"SQL(
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO {STUDENT}, {TEACHER};
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC;
ALTER DEFAULT PRIVILEGES FOR ROLE {OWNER} REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
GRANT SELECT ON public."Glava", public."Tema", public."Zadacha", public."Results",
    public."Adm", public."SchemaVersion", public."Attempts" TO {STUDENT};
GRANT SELECT ("rowid", "id", "NomerGlavy", "Uroven", "Variant", "Nomer") ON public."Test" TO {STUDENT};
GRANT SELECT ("rowid", "id", "Name") ON public."Users" TO {STUDENT};
-- The programs check at open that every table has its fields, and a role
-- sees only the columns it holds a privilege on. REFERENCES shows Otvet and
-- Pass without letting them be read: using it needs a table of one's own,
-- and the student may make none (no CREATE on any schema, no TEMP).
GRANT REFERENCES ("Otvet") ON public."Test" TO {STUDENT};
GRANT REFERENCES ("Pass") ON public."Users" TO {STUDENT};
GRANT EXECUTE ON FUNCTION public.tb_students(), public.tb_sign_in(bigint, text),
    public.tb_register(text, text, text), public.tb_draw_chapter(text, bigint, bigint, bigint),
    public.tb_draw_final(text), public.tb_grade(text, bigint, text, bigint[], text[], bigint)
    TO {STUDENT};
GRANT SELECT, INSERT, UPDATE, DELETE ON public."Glava", public."Tema", public."Zadacha",
    public."Test", public."Users", public."Results", public."Adm", public."Attempts",
    public."AttemptAnswers" TO {TEACHER};
GRANT SELECT ON public."SchemaVersion", public."SignInLog" TO {TEACHER};
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO {TEACHER};
REVOKE USAGE, SELECT, UPDATE ON SEQUENCE public."SignInLog_id_seq", public."Draws_id_seq" FROM {TEACHER};
)SQL";

// Gives the second argument of btrim, which is a set of characters and not a string to match: they
// are stripped from both ends in whatever order they stand. Tab is \x09 and line feed \x0a, so a
// name typed as a tab, "Anna" and a line feed is stored as "Anna". The E prefix makes PostgreSQL
// read the \x escapes, and the dollar quoting around the function bodies passes them through
// untouched.
QString controlChars() {
    // E'\x01...\x1F ' : the characters of code 32 and lower that trimming
    // takes off (the text type holds no NUL).
    QString s = QStringLiteral("E'");
    for (int i = 1; i < 32; ++i)
        s += QStringLiteral("\\x%1").arg(i, 2, 16, QLatin1Char('0'));
    // Code 32, the space itself, is added as a plain character before the closing quote; the loop
    // stops at 31.
    return s + QStringLiteral(" '");
}

// Writes the first n values as the inside of an SQL ARRAY[...]: 50, 60 and 70 give "50, 60, 70".
// The array must hold at least n values, as no bound is checked. SQL arrays count from 1, so
// values[0] is what the server finds at index 1, which is why a level can serve as the index
// directly.
QString joined(const int* values, int n) {
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString::number(values[i]);
    return parts.join(QStringLiteral(", "));
}

// Works on its own copy of the template. The replacements could run in a different order, since
// the braces are part of each placeholder and the inserted values contain none. Other braces in
// the SQL, such as the repeat counts {2} and {16,64} in regular expressions, match no placeholder
// and stay. A placeholder added to a template needs its line here too, or it reaches the server as
// it stands and the statement fails.
QString filled(QString sql, const CourseRoles& roles, const QString& nameCollation) {
    const auto q = [](const QString& role) { return QLatin1Char('"') + role + QLatin1Char('"'); };
    // Used for the default privileges: REVOKE ... ON ALL FUNCTIONS reaches the functions that
    // exist at that moment, and ALTER DEFAULT PRIVILEGES covers those the owner role creates
    // later.
    sql.replace(QStringLiteral("{OWNER}"), q(roles.owner));
    // On Test and Users the student's SELECT names single columns, so a column added there stays
    // unreadable to the PCs until it is listed; on tables granted whole, such as Results, a new
    // column is readable at once. The EXECUTE grant names functions with their argument types, so
    // a changed parameter list must be changed there as well.
    sql.replace(QStringLiteral("{STUDENT}"), q(roles.student));
    // The teacher first gets the sequences of the whole schema, and then two are taken back by
    // name. Those names are the ones PostgreSQL forms from table and column, so renaming
    // SignInLog, Draws or their id column means changing that REVOKE too.
    sql.replace(QStringLiteral("{TEACHER}"), q(roles.teacher));
    sql.replace(QStringLiteral("{CTRL}"), controlChars());
    // Goes on both sides of the name comparison in tb_register, giving for example upper(v_name
    // COLLATE "und-x-icu"). With it "Иванов" and "ИВАНОВ" are the same name. With an empty
    // collation the clause disappears and the database's default collation decides which letters
    // upper() changes; under the C locale it would leave Cyrillic as typed.
    sql.replace(
        QStringLiteral("{COLLATE}"),
        nameCollation.isEmpty() ? QString() : QStringLiteral("COLLATE \"%1\"").arg(nameCollation));
    sql.replace(QStringLiteral("{LEVELS}"), QString::number(kGradedLevels));
    // The level is the index and the limit itself passes: if level 2 had 60 here, 60 percent would
    // pass and 59 would not. A level outside the range, or a NULL one, counts as not passed.
    sql.replace(QStringLiteral("{PASS}"), joined(kPassPercent, kGradedLevels));
    sql.replace(QStringLiteral("{MARKS}"), joined(kLevelMark, kGradedLevels));
    // These three serve the Itog rule in tb_grade, which looks at Tur3 first, then Tur2, then
    // Tur1. A student who passed levels 1 and 3 but not 2 therefore gets the level 3 mark, and a
    // later pass of level 1 does not lower it.
    sql.replace(QStringLiteral("{MARK1}"), QString::number(kLevelMark[0]));
    sql.replace(QStringLiteral("{MARK2}"), QString::number(kLevelMark[1]));
    sql.replace(QStringLiteral("{MARK3}"), QString::number(kLevelMark[2]));
    // tb_draw_final adds these up into a running target. Were they 5, 3 and 2, the targets would
    // be 5, 8 and 10 in the first chapter and 15, 18 and 20 in the second. If the first pool has
    // just 4 questions, the next step draws 8 - 4 = 4 instead of 3, so a shortage is made up by
    // later levels where they have enough questions.
    sql.replace(QStringLiteral("{PERLEVEL}"), joined(kFinalTestPerLevel, 3));
    // The order counts: the target runs on from one chapter to the next, so the second can make up
    // for the first but not the other way round.
    sql.replace(QStringLiteral("{FINALCHAPTERS}"), joined(kFinalTestChapters, 2));
    // With 3, 10 and 100 for this value and the two below, the third wrong password brings a wait
    // of 10 s, the fourth 20, the fifth 40, the sixth 80 and the seventh 100, where 160 is cut to
    // the maximum. A right password starts the count afresh. Tries made during a wait are turned
    // away before they are logged, so they do not lengthen it.
    sql.replace(QStringLiteral("{FREE}"), QString::number(kFreeTries));
    sql.replace(QStringLiteral("{FIRST}"), QString::number(kFirstWaitSeconds));
    // A value above 3600 would change nothing, because tb_sign_in_wait ignores wrong tries older
    // than one hour and the count then falls back to zero.
    sql.replace(QStringLiteral("{MAXWAIT}"), QString::number(kMaxWaitSeconds));
    // Counted from the sign-in and not extended by use. Expired rows are deleted at the next
    // sign-in or registration, but tb_session_student compares Expires itself, so a row still
    // waiting for deletion no longer counts as a session.
    sql.replace(QStringLiteral("{SESSION}"), QString::number(kSessionHours));
    // Old draws are deleted when the next test is drawn, and their DrawQuestions rows go with them
    // by the cascade. tb_grade then answers that the test does not exist. Attempts already logged
    // are not affected, as they hold their own copy of the questions' ids and answers.
    sql.replace(QStringLiteral("{DRAWHOURS}"), QString::number(kDrawHours));
    return sql;
}

// filled() reads kLevelMark[0] to [2], and tb_grade writes the columns Tur1 to Tur3 by name. A
// different number of levels stops the build here until both are changed.
static_assert(kGradedLevels == 3, "the server's Itog names three levels");

}  // namespace

// The rules contain no role or collation placeholder, so empty values do for both. tb_percentage
// works in whole numbers: 1 right of 8 is 12 remainder 4, exactly half, and stays at the even 12;
// 3 of 8 is 37 remainder 4 and goes up to 38. With no questions the result is 0.
QStringList gradingRulesSql() {
    // fromUtf8 matters because the rules contain Cyrillic letters: tb_answer_letter turns a stored
    // answer typed as Cyrillic "в" into the Latin "B" that the given answers are compared with.
    return {filled(QString::fromUtf8(kRules), CourseRoles{}, QString())};
}

// To be run in this order, as the owner role, in a database that already has the course's own
// tables. The tables come first because PostgreSQL checks the body of an SQL-language function
// when it is created, and tb_grade declares a variable of the row type of Draws. The grants come
// last because REVOKE and GRANT on everything in a schema touch what exists at that moment. Each
// element holds many statements, so the caller must send it in a way that allows that.
QStringList courseSql(const CourseRoles& roles, const QString& nameCollation) {
    return {filled(QString::fromUtf8(kTables), roles, nameCollation),
            filled(QString::fromUtf8(kRules), roles, nameCollation),
            filled(QString::fromUtf8(kFunctions), roles, nameCollation),
            filled(QString::fromUtf8(kGrants), roles, nameCollation)};
}

}  // namespace tb::classroom
