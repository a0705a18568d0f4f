/*
 * Builds random Chinese names, book titles, chapter phrases, sentences, paragraphs and
 * introductions by joining entries picked from fixed word tables through the caller's Rng. Each
 * table is a function-local static, built on first call and returned by reference, so all builders
 * share the same tables and draw randomness only from the Rng passed in. Sentences nest into
 * paragraphs, and the builders that take a hero splice that name into the text. all_entries
 * gathers every table so each entry can be checked once.
 */
#include "demo/words.h"

namespace demo::words {
namespace {

using Table = std::vector<std::string>;

// Every surname here is one character, which the character counts of person_name and book_title
// rely on.
const Table& surnames() {
  static const Table t = {"林", "苏", "叶", "萧", "秦", "楚", "陆", "沈", "顾", "江", "韩", "陈",
                          "李", "王", "张", "赵", "周", "吴", "孙", "唐", "云", "白", "柳", "宋",
                          "孟", "许", "何", "吕", "谢", "方", "杜", "魏", "傅", "钟", "洛", "温"};
  return t;
}

const Table& given_chars() {
  static const Table t = {"青", "云", "墨", "尘", "风", "雪", "晨", "远", "寒", "星", "月", "辰",
                          "逸", "轩", "凡", "羽", "言", "歌", "舟", "川", "山", "河", "清", "澜",
                          "然", "宁", "安", "明", "昭", "书", "行", "知", "南", "北", "秋", "冬",
                          "若", "溪", "霜", "岚", "砚", "竹", "松", "临", "渊", "望"};
  return t;
}

const Table& title_heads() {
  static const Table t = {"苍穹", "万古", "星河", "九天", "龙渊", "天衍", "青云", "太虚", "凌霄",
                          "玄黄", "乾坤", "紫微", "沧海", "长夜", "烟雨", "山河", "剑影", "天机",
                          "浮生", "风华", "碧落", "红尘", "寒山", "孤城", "北境", "南荒", "东篱",
                          "西楼", "雪原", "铁骑", "长安", "金陵", "江湖", "云中", "月下", "镜花",
                          "星火", "墨池", "霜天", "赤焰", "流光", "归墟", "琉璃", "千秋", "无尽"};
  return t;
}

const Table& title_cores() {
  static const Table t = {"剑", "神", "帝", "仙", "道", "王", "侠", "客", "尊", "医", "师", "将",
                          "剑仙", "书生", "少年", "行者", "刀客", "棋圣", "丹师", "守夜人",
                          "旅人", "掌门"};
  return t;
}

// Some entries are empty, so a picked tail may add nothing and a title can end at its core.
const Table& title_tails() {
  static const Table t = {"记", "录", "传", "诀", "志", "歌", "行", "令", "谣", "纪", "谱", "赋",
                          "", "", "", ""};
  return t;
}

const Table& nouns() {
  static const Table t = {"剑气", "月光", "夜雨", "惊雷", "长风", "孤灯", "古道", "残阳", "寒潭",
                          "星辰", "山门", "故人", "旧梦", "烽火", "云海", "青石", "竹林", "铁索",
                          "石桥", "渡口", "古庙", "雪夜", "春雷", "秋水", "暗流", "钟声", "灯火"};
  return t;
}

const Table& verbs() {
  static const Table t = {"初现", "再起", "纵横", "归来", "破晓", "独行", "相逢", "无声", "难眠",
                          "惊变", "如歌", "远去", "未央", "入梦", "问心", "为盟", "临城", "落幕"};
  return t;
}

const Table& subjects() {
  static const Table t = {"他", "她", "少年", "老者", "众人", "那人", "掌柜", "守卫", "师父",
                          "小童", "来客", "船夫"};
  return t;
}

const Table& adverbs() {
  static const Table t = {"缓缓", "忽然", "默默", "轻轻", "猛地", "不由得", "慢慢", "悄悄",
                          "终于", "随即", "依旧", "再次"};
  return t;
}

// Verb and object together, so that every pairing makes sense.
const Table& deeds() {
  static const Table t = {"走向远处的山峰", "握紧手中的长剑", "推开那扇木门",   "端起桌上的茶盏",
                          "走上门外的小路", "跳上河边的渡船", "看了看墙上的旧画", "翻开半卷残书",
                          "望向城头的旗帜", "走近林间的篝火", "踏上井边的石阶", "望着山下的村落",
                          "剪了剪案前的烛火", "摩挲着掌中的玉佩", "想起当年的约定", "收起桌上的地图"};
  return t;
}

const Table& scenes() {
  static const Table t = {"夜色渐深，风声越来越紧",   "天边泛起一线鱼肚白",
                          "雨点打在屋檐上，噼啪作响", "远处传来几声犬吠",
                          "街上的行人渐渐少了",       "山间的雾气慢慢散开",
                          "炉火映红了半边墙壁",       "江面上起了一层薄雾",
                          "院中的老树沙沙作响",       "月光洒满了整条长街",
                          "集市上人声鼎沸",           "屋里安静得只剩心跳声"};
  return t;
}

const Table& sayings() {
  static const Table t = {"此事还需从长计议", "今夜怕是不太平",   "你终究还是来了",
                          "这条路我走定了",   "天亮之前必须出城", "人心比刀剑更难测",
                          "我们还会再见的",   "先把东西收好",     "不必多言，动手吧",
                          "这一局，我输了"};
  return t;
}

const Table& feelings() {
  static const Table t = {"心中一动", "眉头微皱", "沉默良久", "长叹一声", "嘴角微扬",
                          "神色凝重", "若有所思", "目光一凝"};
  return t;
}

const Table& intro_tails() {
  static const Table t = {"一段关于成长与抉择的故事就此展开。", "江湖路远，且看他如何走出自己的道。",
                          "风云变幻之际，一个少年踏上了旅途。", "旧日的誓言，终将在这一世兑现。",
                          "城中暗流涌动，真相只在一念之间。",   "天下大势，分久必合，合久必分。"};
  return t;
}

}  // namespace

std::string person_name(Rng& rng) {
  // Both tables hold single characters, so a name is two characters, or three after the optional
  // extra pick below.
  std::string name = rng.pick(surnames()) + rng.pick(given_chars());
  if (rng.chance(50)) name += rng.pick(given_chars());
  return name;
}

std::string book_title(Rng& rng) {
  std::string core = rng.pick(title_cores());
  // Now and then the core becomes a two-character surname plus given name, putting a person in
  // place of a role.
  if (rng.chance(12)) core = rng.pick(surnames()) + rng.pick(given_chars());
  // Heads are two characters, cores one to three and tails zero or one, so a title runs from 2+1+0
  // = 3 to 2+3+1 = 6 characters.
  return rng.pick(title_heads()) + core + rng.pick(title_tails());
}

std::string chapter_phrase(Rng& rng) {
  // Any value other than 0 or 1 falls to the default case.
  switch (rng.range(0, 2)) {
    case 0: return rng.pick(nouns()) + rng.pick(verbs());
    // Every noun and verb is two characters, so this shape gives 2+1+2 = 5 characters and the
    // others give 4.
    case 1: return rng.pick(nouns()) + "之" + rng.pick(nouns());
    default: {
      const std::string first = rng.pick(nouns());
      std::string second = rng.pick(nouns());
      // Only this shape guards against a doubled noun: when both picks match, the second half
      // becomes a verb, still two characters.
      if (second == first) second = rng.pick(verbs());
      return first + second;
    }
  }
}

std::string sentence(Rng& rng, const std::string& hero) {
  // The hero is the subject in a share of sentences set by chance(40); the rest take a generic
  // subject.
  std::string who = rng.chance(40) ? hero : rng.pick(subjects());
  switch (rng.range(0, 4)) {
    case 0: return who + rng.pick(adverbs()) + rng.pick(deeds()) + "。";
    // This shape is scenery alone and leaves who unused.
    case 1: return rng.pick(scenes()) + "。";
    // Full-width quotation marks wrap the spoken line, with its full stop inside them.
    case 2: return who + rng.pick(feelings()) + "，低声说道：“" + rng.pick(sayings()) + "。”";
    case 3:
      return rng.pick(scenes()) + "，" + who + rng.pick(adverbs()) + rng.pick(deeds()) + "。";
    default: return who + rng.pick(feelings()) + "，" + rng.pick(deeds()) + "。";
  }
}

std::string paragraph(Rng& rng, const std::string& hero) {
  std::string text;
  // Each sentence draws its own subject, so a paragraph may never name the hero.
  int n = rng.range(2, 5);
  for (int i = 0; i < n; ++i) text += sentence(rng, hero);
  return text;
}

// The title is wrapped in book-title marks, and the hero is named twice: in the opening clause and
// as subject of the feeling.
std::string introduction(Rng& rng, const std::string& title, const std::string& hero) {
  return "《" + title + "》讲述了" + hero + "的故事。" + rng.pick(scenes()) + "，" + hero +
         rng.pick(feelings()) + "。" + rng.pick(intro_tails());
}

std::vector<std::string> all_entries() {
  std::vector<std::string> all;
  // The order differs from that of the definitions, with title_cores last; each table appears
  // once, empty tail entries included.
  for (const Table* t : {&surnames(), &given_chars(), &title_heads(), &title_tails(), &nouns(),
                         &verbs(), &subjects(), &adverbs(), &deeds(), &scenes(),
                         &sayings(), &feelings(), &intro_tails(), &title_cores()})
    all.insert(all.end(), t->begin(), t->end());
  return all;
}

}  // namespace demo::words
