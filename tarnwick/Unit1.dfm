object Form1: TForm1
  Left = 484
  Top = 206
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = 'Form1'
  ClientHeight = 82
  ClientWidth = 244
  Color = clBtnFace
  Font.Charset = SHIFTJIS_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = 'ＭＳ Ｐゴシック'
  Font.Style = []
  HorzScrollBar.Visible = False
  VertScrollBar.Visible = False
  Position = poMainFormCenter
  Scaled = False
  PixelsPerInch = 96
  TextHeight = 12
  object Button1: TButton
    Left = 52
    Top = 26
    Width = 145
    Height = 25
    Caption = 'バッチ処理'
    TabOrder = 0
    OnClick = Button1Click
  end
end
