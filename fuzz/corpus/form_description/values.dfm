object Sample: TSampleForm
  Caption = 'It''s ' + #12354 +
    'next'
  // a comment
  Font.Style = []
  Anchors = [akTop, akRight]
  Left = -12
  Enabled = False
  object Button1: TButton
    OnClick = Button1Click
  end
end
